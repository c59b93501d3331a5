#include "assets/bundle_builder.h"

#include <brotli/encode.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "assets/perfect_hash.h"
#include "assets/source_hash.h"

namespace ferroway::codegen {

namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_script(std::string_view key) {
  return ends_with(key, ".js") || ends_with(key, ".mjs");
}
bool is_document(std::string_view key) {
  return ends_with(key, ".html");
}

Result<std::string> compress(const std::string& bytes, int quality) {
  // The smallest window that holds the whole file keeps the decoder's ring buffer small.
  int lgwin = BROTLI_MIN_WINDOW_BITS;
  while (lgwin < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << lgwin) - 16 < bytes.size()) ++lgwin;
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, lgwin, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return Error{"brotli compression failed"};
  }
  out.resize(size);
  return out;
}

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Result<void> write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Error{"cannot write " + path.string()};
  return {};
}

// A C++ string literal; octal escapes are always three digits, so no following character can
// extend them.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char esc[5];
      esc[0] = '\\';
      esc[1] = static_cast<char>('0' + ((c >> 6) & 7));
      esc[2] = static_cast<char>('0' + ((c >> 3) & 7));
      esc[3] = static_cast<char>('0' + (c & 7));
      esc[4] = '\0';
      out += esc;
    }
  }
  return out + "\"";
}

std::string symbol_for(std::string_view function) {
  std::string out = "ferroway_asset_blob_";
  for (char c : function) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

}  // namespace

Result<std::vector<SourceFile>> read_front_end(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Error{"not a folder: " + dir.string()};
  std::vector<SourceFile> files;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    auto bytes = read_file(it->path());
    if (!bytes) return bytes.error();
    // Appended rather than "/" + name: GCC 12 at -O3 takes the prepend for an overlapping copy
    // (-Wrestrict).
    std::string key = "/";
    key += it->path().lexically_relative(dir).generic_string();
    files.push_back({std::move(key), std::move(*bytes)});
  }
  if (ec) return Error{"cannot list " + dir.string() + ": " + ec.message()};
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return files;
}

Result<BuiltBundle> build_bundle(std::vector<SourceFile> files, int quality) {
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (files[i].key == files[i - 1].key) return Error{"duplicate key " + files[i].key};
  }
  BuiltBundle built;

  // Identical contents are compressed and stored once; later keys point at the first copy.
  std::vector<StoredEntry> entries;
  std::map<std::string, std::size_t> stored_by_digest;
  for (const SourceFile& file : files) {
    if (file.bytes.size() > UINT32_MAX) return Error{"file too large: " + file.key};
    const std::string digest = sha256_source(file.bytes);
    auto [it, fresh] = stored_by_digest.try_emplace(digest, entries.size());
    StoredEntry entry{file.key, 0, 0, static_cast<std::uint32_t>(file.bytes.size())};
    if (fresh) {
      auto compressed = compress(file.bytes, quality);
      if (!compressed) return compressed.error();
      entry.offset = built.blob.size();
      entry.stored_size = static_cast<std::uint32_t>(compressed->size());
      built.blob += *compressed;
      ++built.distinct_files;
    } else {
      entry.offset = entries[it->second].offset;
      entry.stored_size = entries[it->second].stored_size;
    }
    entries.push_back(std::move(entry));
  }

  std::vector<std::string> keys;
  for (const SourceFile& file : files) keys.push_back(file.key);
  const PerfectHash map = build_perfect_hash(keys);
  built.hash_key = map.hash_key;
  built.displacements = map.displacements;
  built.slots.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) built.slots[map.slot_of_key[i]] = std::move(entries[i]);

  for (const SourceFile& file : files) {
    if (is_script(file.key)) built.script_hashes.push_back(sha256_source(file.bytes));
    if (is_document(file.key)) {
      std::vector<std::string> hashes;
      for (std::string_view script : inline_scripts(file.bytes)) hashes.push_back(sha256_source(script));
      built.document_hashes.emplace_back(file.key, std::move(hashes));
    }
  }
  return built;
}

std::unique_ptr<BundleView> view_bundle(const BuiltBundle& built) {
  auto view = std::make_unique<BundleView>();
  for (const StoredEntry& e : built.slots) view->slots.push_back({e.key, e.offset, e.stored_size, e.size});
  view->script_hashes.assign(built.script_hashes.begin(), built.script_hashes.end());
  for (const auto& [key, hashes] : built.document_hashes) {
    view->document_lists.emplace_back(hashes.begin(), hashes.end());
  }
  for (std::size_t i = 0; i < built.document_hashes.size(); ++i) {
    view->documents.push_back({built.document_hashes[i].first, view->document_lists[i]});
  }
  view->bundle = {built.hash_key, built.displacements, view->slots,
                  built.blob,     view->script_hashes, view->documents};
  return view;
}

GeneratedSources emit_sources(const BuiltBundle& built, std::string_view function,
                              std::string_view blob_path) {
  const std::string symbol = symbol_for(function);
  const std::size_t split = function.rfind("::");
  const std::string_view ns =
      split == std::string_view::npos ? std::string_view{} : function.substr(0, split);
  const std::string_view name = split == std::string_view::npos ? function : function.substr(split + 2);

  GeneratedSources out;
  out.assembly =
      "// Generated by ferroway-asset-codegen; do not edit.\n"
      "\t.section .rodata." +
      symbol +
      ",\"a\",@progbits\n"
      "\t.balign 16\n"
      "\t.globl " +
      symbol +
      "\n"
      "\t.hidden " +
      symbol +
      "\n"
      "\t.type " +
      symbol + ", @object\n" + symbol +
      ":\n"
      "\t.incbin " +
      literal(blob_path) +
      "\n"
      "\t.size " +
      symbol + ", . - " + symbol +
      "\n"
      "\t.section .note.GNU-stack,\"\",@progbits\n";

  std::ostringstream cpp;
  cpp << "// Generated by ferroway-asset-codegen from the front-end folder; do not edit.\n"
         "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
         "#include \"config/assets/asset_bundle.h\"\n\n"
         "extern \"C\" const char "
      << symbol
      << "[];\n\n"
         "namespace {\n\n"
         "using ferroway::config::AssetBundle;\n"
         "using ferroway::config::AssetEntry;\n"
         "using ferroway::config::DocumentHashes;\n\n";
  cpp << "constexpr std::uint32_t kDisplacements[] = {";
  for (std::size_t i = 0; i < built.displacements.size(); ++i)
    cpp << (i ? ", " : "") << built.displacements[i];
  if (built.displacements.empty()) cpp << "0";
  cpp << "};\n\nconstexpr AssetEntry kSlots[] = {\n";
  for (const StoredEntry& e : built.slots) {
    cpp << "    {" << literal(e.key) << ", " << e.offset << "u, " << e.stored_size << "u, " << e.size
        << "u},\n";
  }
  if (built.slots.empty()) cpp << "    {},\n";
  cpp << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
  for (const std::string& h : built.script_hashes) cpp << "    " << literal(h) << ",\n";
  if (built.script_hashes.empty()) cpp << "    {},\n";
  cpp << "};\n\n";
  for (std::size_t i = 0; i < built.document_hashes.size(); ++i) {
    const auto& hashes = built.document_hashes[i].second;
    if (hashes.empty()) continue;
    cpp << "constexpr std::string_view kDocument" << i << "[] = {\n";
    for (const std::string& h : hashes) cpp << "    " << literal(h) << ",\n";
    cpp << "};\n";
  }
  cpp << "\nconstexpr DocumentHashes kDocuments[] = {\n";
  for (std::size_t i = 0; i < built.document_hashes.size(); ++i) {
    cpp << "    {" << literal(built.document_hashes[i].first) << ", ";
    if (built.document_hashes[i].second.empty()) {
      cpp << "{}";
    } else {
      cpp << "kDocument" << i;
    }
    cpp << "},\n";
  }
  if (built.document_hashes.empty()) cpp << "    {},\n";
  // Empty tables still get one element above (C++ has no empty arrays); the spans cut them back.
  cpp << "};\n\n"
         "constinit const AssetBundle kBundle{\n"
      << "    " << built.hash_key << "ull,\n"
      << "    std::span(kDisplacements).first(" << built.displacements.size() << "),\n"
      << "    std::span(kSlots).first(" << built.slots.size() << "),\n"
      << "    std::string_view(" << symbol << ", " << built.blob.size() << "u),\n"
      << "    std::span(kScriptHashes).first(" << built.script_hashes.size() << "),\n"
      << "    std::span(kDocuments).first(" << built.document_hashes.size() << "),\n"
      << "};\n\n"
         "}  // namespace\n\n";
  if (!ns.empty()) cpp << "namespace " << ns << " {\n\n";
  cpp << "const AssetBundle& " << name << "() { return kBundle; }\n";
  if (!ns.empty()) cpp << "\n}  // namespace " << ns << "\n";
  out.cpp = cpp.str();
  return out;
}

Result<void> write_generated(const BuiltBundle& built, const fs::path& out_dir, std::string_view name,
                             std::string_view function) {
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  const fs::path blob = out_dir / (std::string(name) + ".bin");
  const GeneratedSources sources =
      emit_sources(built, function, fs::absolute(blob).lexically_normal().string());
  if (auto r = write_file(blob, built.blob); !r) return r;
  if (auto r = write_file(out_dir / (std::string(name) + ".S"), sources.assembly); !r) return r;
  return write_file(out_dir / (std::string(name) + ".cpp"), sources.cpp);
}

}  // namespace ferroway::codegen
