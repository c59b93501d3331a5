/*
 * Guesses a media type by comparing the leading bytes of some content with a constant table of
 * signatures. The table is scanned in order and the first entry that fits decides, so an entry's
 * position matters as much as its bytes. BMP is tested by hand after the table, because its
 * two-letter mark needs a second condition that a table row cannot express.
 */
#include "base/content_type.h"

namespace ferroway {

namespace {

struct Signature {
  // Counted from the start of the content. Offset 8 is reserved for RIFF kinds: the scan rejects
  // such an entry unless the content starts with "RIFF", so another format's mark at 8 would need
  // that test changed.
  std::size_t offset;
  // Written with the sv suffix because several signatures contain NUL bytes: "\0asm"sv has length
  // 4, while a view built from the plain literal would be empty and match everything.
  std::string_view magic;
  // Views a string literal, so the result stays valid after the sniffed bytes are gone.
  std::string_view type;
};

using namespace std::string_view_literals;

// First match wins, so longer signatures sharing a prefix come first.
constexpr Signature kSignatures[] = {
    // images
    {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    {0, "GIF87a"sv, "image/gif"},
    {0, "GIF89a"sv, "image/gif"},
    {8, "WEBP"sv, "image/webp"},  // after "RIFF" and a length, checked below
    {0, "II*\0"sv, "image/tiff"},
    {0, "MM\0*"sv, "image/tiff"},
    {0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    {0, "\xFF\x0A"sv, "image/jxl"},
    {4, "ftypavif"sv, "image/avif"},
    {4, "ftypheic"sv, "image/heic"},
    {0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    // fonts
    {0, "wOFF"sv, "font/woff"},
    {0, "wOF2"sv, "font/woff2"},
    {0, "\0\1\0\0\0"sv, "font/ttf"},
    {0, "OTTO"sv, "font/otf"},
    // media
    {8, "WAVE"sv, "audio/x-wav"},
    {8, "AVI "sv, "video/x-msvideo"},
    {0, "ID3"sv, "audio/mpeg"},
    {0, "\xFF\xFB"sv, "audio/mpeg"},
    {0, "\xFF\xF3"sv, "audio/mpeg"},
    {0, "OggS"sv, "audio/ogg"},
    {0, "fLaC"sv, "audio/x-flac"},
    {0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    {4, "ftypqt"sv, "video/quicktime"},
    {4, "ftypM4A"sv, "audio/mp4"},
    {4, "ftyp"sv, "video/mp4"},
    // archives
    {0, "PK\x03\x04"sv, "application/zip"},
    {0, "\x1F\x8B"sv, "application/gzip"},
    {0, "BZh"sv, "application/x-bzip2"},
    {0,
     "\xFD"
     "7zXZ\0"sv,
     "application/x-xz"},
    {0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    {0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    {0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    {257, "ustar"sv, "application/x-tar"},
    {0, "\0asm"sv, "application/wasm"},
    // documents
    {0, "%PDF-"sv, "application/pdf"},
    {0, "{\\rtf"sv, "application/rtf"},
    {0, "%!PS"sv, "application/postscript"},
    {0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    {0, "<?xml "sv, "text/xml"},
};

}  // namespace

// Looks only at the bytes passed in, so a short prefix can miss a late mark: tar needs 257 + 5 =
// 262 bytes.
std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
  for (const Signature& s : kSignatures) {
    // The size test must come first, since substr throws when the offset lies past the end.
    if (bytes.size() < s.offset + s.magic.size() || bytes.substr(s.offset, s.magic.size()) != s.magic)
      continue;
    // The RIFF container carries its kind at offset 8.
    if (s.offset == 8 && !bytes.starts_with("RIFF")) continue;
    // For "ftypM4A" at offset 4 this gives audio/mp4, as that row precedes the bare "ftyp" of
    // video/mp4.
    return s.type;
  }
  // "BM" alone is too weak: also require the header's reserved fields to be zero.
  if (bytes.size() >= 14 && bytes.starts_with("BM") &&
      bytes.substr(6, 4) == std::string_view("\0\0\0\0", 4)) {
    return "image/bmp";
  }
  // Empty input ends here too, as no signature is empty.
  return std::nullopt;
}

}  // namespace ferroway
