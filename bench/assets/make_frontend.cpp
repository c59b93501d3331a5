// Writes a synthetic front end shaped like the product's: 121 files, 115 distinct, about 13.7 MB
// once compressed, the largest about 2.4 MB compressed. Contents are pseudo-random (a 64-symbol
// alphabet for text, bytes for images and documents), so the compressed sizes follow the raw ones.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::uint64_t state = 0x5eed;
std::uint64_t next() {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Brotli stores a 64-symbol alphabet in about 6 bits a symbol.
constexpr double kTextRatio = 0.755;

std::string text(std::size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$";
  std::string s(n, ' ');
  for (auto& c : s) c = kAlphabet[next() & 63];
  return s;
}

std::string binary(std::string_view magic, std::size_t n) {
  std::string s(magic);
  while (s.size() < n) s += static_cast<char>(next() & 0xff);
  return s;
}

struct File {
  std::string key;
  std::string kind;  // js css png jpg html svg xml txt pdf webmanifest
};

void write(const fs::path& root, const std::string& key, const std::string& bytes) {
  const fs::path p = root / key.substr(1);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string html(std::size_t filler, int inline_scripts) {
  std::string s = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Synthetic</title>";
  s += "<style nonce=\"__FERROWAY_STYLE_NONCE__\">.boot{opacity:.5}</style>";
  if (inline_scripts > 0) s += "<script nonce=\"__FERROWAY_SCRIPT_NONCE__\">window.__BOOT__={};</script>";
  for (int i = 1; i < inline_scripts; ++i) {
    s += "<script nonce=\"__FERROWAY_SCRIPT_NONCE__\">/*" + text(200) + "*/</script>";
  }
  s += "</head><body><div id=\"root\"><!--" + text(filler) + "--></div>";
  s += "<script type=\"module\" src=\"/assets/chunk-0.js\"></script></body></html>";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  fs::remove_all(root);

  // The distinct files, largest first: scripts, then images and style sheets, then the rest.
  std::vector<File> files;
  for (int i = 0; i < 38; ++i) files.push_back({"/assets/chunk-" + std::to_string(i) + ".js", "js"});
  for (int i = 0; i < 14; ++i) files.push_back({"/img-" + std::to_string(i) + ".jpg", "jpg"});
  for (int i = 0; i < 14; ++i) files.push_back({"/img-" + std::to_string(i) + ".png", "png"});
  for (int i = 0; i < 30; ++i) files.push_back({"/assets/style-" + std::to_string(i) + ".css", "css"});
  for (int i = 0; i < 3; ++i) files.push_back({"/ferroway/study-" + std::to_string(i) + ".pdf", "pdf"});
  for (int i = 0; i < 5; ++i) files.push_back({"/icon-" + std::to_string(i) + ".svg", "svg"});
  files.push_back({"/sitemap.xml", "xml"});
  files.push_back({"/browserconfig.xml", "xml"});
  files.push_back({"/robots.txt", "txt"});
  files.push_back({"/humans.txt", "txt"});
  files.push_back({"/site.webmanifest", "webmanifest"});
  for (const char* key : {"/index.html", "/html4.html", "/balvek.html", "/offline.html",
                          "/ferroway/study.html", "/ferroway/retail.html"}) {
    files.push_back({key, "html"});
  }
  // Sizes fall geometrically from the largest so that they add up to the product's bundle.
  const double largest = 2445293, ratio = 0.8215;
  std::size_t index = 0;
  std::vector<std::string> contents;
  for (const File& f : files) {
    const auto compressed =
        static_cast<std::size_t>(std::max(78.0, largest * std::pow(ratio, double(index++))));
    std::string bytes;
    if (f.kind == "png") {
      bytes = binary("\x89PNG\r\n\x1a\n", compressed);
    } else if (f.kind == "jpg") {
      bytes = binary("\xFF\xD8\xFF\xE0", compressed);
    } else if (f.kind == "pdf") {
      bytes = binary("%PDF-1.7\n", compressed);
    } else if (f.kind == "html") {
      bytes = html(f.key == "/index.html" ? 16000 : 2000,
                   f.key == "/index.html" || f.key == "/html4.html" ? 3 : 0);
    } else {
      bytes = text(static_cast<std::size_t>(double(compressed) / kTextRatio));
    }
    write(root, f.key, bytes);
    contents.push_back(std::move(bytes));
  }
  // Six files appear under a second name with the same bytes.
  const std::pair<const char*, const char*> twins[] = {
      {"/index.html", "/index-ferroway.html"},   {"/robots.txt", "/robots-ferroway.txt"},
      {"/sitemap.xml", "/sitemap-ferroway.xml"}, {"/icon-0.svg", "/icons.svg"},
      {"/img-0.png", "/html4-assets/img-0.png"}, {"/img-1.png", "/balvek-assets/img-1.png"},
  };
  for (const auto& [from, to] : twins) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].key == from) write(root, to, contents[i]);
    }
  }
  return 0;
}
