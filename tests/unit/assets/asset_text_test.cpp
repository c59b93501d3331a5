// Request paths, percent-decoding and content types of served assets.
#include <gtest/gtest.h>

#include "base/content_type.h"
#include "config/assets/asset_content_type.h"
#include "config/assets/asset_path.h"
#include "config/assets/utf8_lossy.h"

namespace ferroway::config {
namespace {

// The path ends at the first "?" or "#", whichever comes first, so "/a#b?c" gives "/a". The origin
// is matched as plain text and by exact case: a different scheme or an upper-case one gives an
// empty path, while ":80" after the host is not parsed as a port and stays at the front of the
// path.
TEST(AssetPath, CutsQueryFragmentAndOrigin) {
  const std::pair<const char*, const char*> cases[] = {
      {"fwlocal://localhost/a/b.js?x=1#y", "/a/b.js"},
      {"fwlocal://localhost/a#b?c", "/a"},
      {"fwlocal://localhost", ""},
      {"fwlocal://localhost?x", ""},
      {"https://app.example.com/a", ""},
      {"FWLOCAL://localhost/a", ""},
      {"fwlocal://localhost:80/a", ":80/a"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(asset_request_path(url), path) << url;
}

// Only "%" followed by two hex digits is decoded; "%4", "%zz" and a lone "%" stay as written. The
// decoded bytes are then checked as UTF-8, and bad ones become U+FFFD (EF BF BD). "%E2%82" is the
// valid start of a three-byte sequence and counts as one error, whereas in "%ED%A0%80" no two
// bytes belong together, so each is replaced.
TEST(AssetPath, PercentDecodesToUtf8) {
  const std::pair<const char*, const char*> cases[] = {
      {"%41%2f%2F", "A//"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%E2%82", "\xEF\xBF\xBD"},  // truncated sequence: one replacement
      {"%E2%82x", "\xEF\xBF\xBDx"},
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is three bad bytes
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // over-long "/" never becomes a separator
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_lossy(in), out) << in;
}

// A key gets one leading "/", "\" counts as a separator, and empty and "." components disappear.
// ".." is kept as an ordinary component, so "./a/../b" becomes "/a/../b" and not "/b".
TEST(AssetPath, NormalizesKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"},
      {"a//b/./c", "/a/b/c"},
      {"a\\b\\c.js", "/a/b/c.js"},
      {"./a/../b", "/a/../b"},
      {"/", "/"},
      {"", "/"},
      {"assets/index.html", "/assets/index.html"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_asset_key(in), out) << in;
}

// The extension is what follows the last dot, or the whole string if there is none: "js" is typed
// as a script, and "a.tar.gz" is looked up as "gz". Whatever the table lacks, "png" included,
// falls to "text/html".
TEST(AssetContentType, ExtensionTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.css", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"a.png", "text/html"},
      {"README", "text/html"},
      {"js", "text/javascript"},
      {"a.tar.gz", "text/html"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(extension_content_type(path), type) << path;
}

TEST(AssetContentType, BytesFirstExceptForSvg) {
  // Eight signature bytes and the five of " rest" make up the length of 13.
  const std::string png("\x89PNG\r\n\x1a\n rest", 13);
  const struct {
    const char* path;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"logo.svg", png, "image/svg+xml"},  // .svg never looks at the bytes
      {"logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"picture", png, "image/png"},  // bytes win over the extension
      {"picture.txt", png, "image/png"},
      {"notes.txt", "just words", "text/plain"},  // nothing recognised: the extension
      {"app.js", "const x = 1;", "text/javascript"},
      {"sitemap.xml", "<?xml version=\"1.0\"?><urlset/>", "text/xml"},
      {"doc.pdf", "%PDF-1.4\n", "application/pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_content_type(c.path, c.bytes), c.type) << c.path;
}

TEST(SniffContentType, RecognisesSignatures) {
  using namespace std::string_literals;
  // The s suffix keeps embedded zero bytes; built from a plain literal, the string would end at
  // the first one. The "ftyp" literals are split because "f" is a hex digit and would be read as
  // part of the "\x18" or "\x1C" before it.
  const std::pair<std::string, const char*> cases[] = {
      {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"GIF89a..."s, "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\0\0\0WAVEfmt "s, "audio/x-wav"},
      {"wOF2\0\1\0\0"s, "font/woff2"},
      {"\0\1\0\0\0\x10"s, "font/ttf"},
      {"\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
      {"PK\x03\x04"s, "application/zip"},
      {"\x1F\x8B\x08"s, "application/gzip"},
      {"\0\0\0\x18"
       "ftypmp42"s,
       "video/mp4"},
      {"\0\0\0\x1C"
       "ftypavif"s,
       "image/avif"},
      {"%PDF-1.7"s, "application/pdf"},
      {"{\\rtf1"s, "application/rtf"},
      {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0"s, "image/bmp"},
  };
  for (const auto& [bytes, type] : cases) EXPECT_EQ(sniff_content_type(bytes), type) << type;

  // Near misses must not match: a cut-off PNG signature, "WEBP" at offset 8 without "RIFF", and
  // text that merely starts with "BM". HTML and CSS text is not recognised either, which leaves
  // the choice to the extension.
  const std::string unknown[] = {"",      "\x89PN", "XXXXXXXXWEBP", "BMW is a car maker", "<!doctype html>",
                                 "body{}"};
  for (const auto& bytes : unknown) EXPECT_EQ(sniff_content_type(bytes), std::nullopt) << bytes;
}

}  // namespace
}  // namespace ferroway::config
