/*
 * Turns the text of minisign public-key and signature files into structs of fixed-size fields.
 * Text from a setting first goes through decode_setting_text, and its result is what the two
 * parsers expect. Each parser splits the text into lines, decodes the Base64 lines to an exact
 * length and copies the fields out by offset. Nothing cryptographic happens here: whether the key
 * identifiers match and the signatures hold is for the caller to check.
 */
#include "integration/updater/verify/minisign_format.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/base64.h"
#include "base/utf8.h"
#include "integration/updater/verify/verify_texts.h"

namespace ferroway::integration::updater {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
// Layout of the decoded lines: a 2-byte algorithm mark, the 8-byte key identifier, then the key or
// signature. That makes 42 and 74 bytes, and puts the fields at offsets 0, 2 and 10 used below.
constexpr size_t kPublicKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;
constexpr size_t kGlobalSignatureBytes = 64;

Error invalid_encoding() {
  return Error{std::string(texts::kInvalidEncoding)};
}

// The file's lines without their line ends. A file must have at least `needed` lines; anything after
// them may only be blank (a trailing line end leaves one empty line).
std::optional<std::vector<std::string_view>> read_lines(std::string_view text, size_t needed) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // With <= a text ending in a line end yields one more, empty line: "a\nb\n" has size 4, the
  // third pass starts at 4 and adds "", so three lines result.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  // Must come before the blank check, which would otherwise step past the end of the list.
  if (lines.size() < needed) return std::nullopt;
  const bool rest_blank = std::all_of(lines.begin() + needed, lines.end(), [](std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
  });
  if (!rest_blank) return std::nullopt;
  lines.resize(needed);
  return lines;
}

// A Base64 line inside the file that must decode to exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> decode_line(std::string_view line, size_t size) {
  auto bytes = base64::decode(line);
  // The exact length is what lets the parsers copy from fixed offsets without further range
  // checks.
  if (!bytes.ok() || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

// N comes from the destination array; the caller must ensure that offset + N does not exceed the
// source's size.
template <size_t N>
void copy_bytes(const std::vector<std::uint8_t>& from, size_t offset, std::array<std::uint8_t, N>& to) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, to.begin());
}

}  // namespace

Result<std::string> decode_setting_text(std::string_view base64_text) {
  auto bytes = base64::decode(base64_text);
  if (!bytes.ok()) return bytes.error();
  std::string text(bytes->begin(), bytes->end());
  if (!is_utf8(text)) return Error{texts::undecodable_signature(base64_text)};
  return text;
}

Result<MinisignPublicKey> parse_public_key(std::string_view file_text) {
  // Line 1 is the untrusted comment; line 2 the algorithm mark, key identifier and key.
  const auto lines = read_lines(file_text, 2);
  if (!lines) return invalid_encoding();
  const auto bytes = decode_line((*lines)[1], kPublicKeyBytes);
  if (!bytes) return invalid_encoding();
  // Both marks are accepted and neither is kept: the signature's own mark alone decides whether
  // the package is hashed first.
  if ((*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D')) {
    return Error{std::string(texts::kUnsupportedAlgorithm)};
  }
  MinisignPublicKey key;
  copy_bytes(*bytes, 2, key.key_id);
  copy_bytes(*bytes, 10, key.key);
  return key;
}

Result<MinisignSignature> parse_signature(std::string_view file_text) {
  // Lines: untrusted comment, signature, trusted comment, global signature.
  const auto lines = read_lines(file_text, 4);
  if (!lines) return invalid_encoding();
  const auto bytes = decode_line((*lines)[1], kSignatureBytes);
  if (!bytes) return invalid_encoding();
  const std::string_view trusted = (*lines)[2];
  if (!trusted.starts_with(kTrustedCommentPrefix)) return invalid_encoding();
  const auto global = decode_line((*lines)[3], kGlobalSignatureBytes);
  if (!global) return invalid_encoding();

  MinisignSignature signature;
  // Checked after all lines have been decoded, so a damaged file reports invalid encoding even
  // when its mark is unknown too.
  if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd') {
    signature.prehashed = false;
  } else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D') {
    signature.prehashed = true;
  } else {
    return Error{std::string(texts::kUnsupportedAlgorithm)};
  }
  copy_bytes(*bytes, 2, signature.key_id);
  copy_bytes(*bytes, 10, signature.signature);
  // Kept byte for byte after the prefix, trailing spaces included, because the global signature is
  // verified over exactly this text.
  signature.trusted_comment = std::string(trusted.substr(kTrustedCommentPrefix.size()));
  copy_bytes(*global, 0, signature.global_signature);
  return signature;
}

}  // namespace ferroway::integration::updater
