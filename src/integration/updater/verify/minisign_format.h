#pragma once

// Reading the text of minisign public-key and signature files (after the outer Base64 of the
// settings has been taken off).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ferroway::integration::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the package
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The setting's Base64 decoded and checked to be UTF-8 text.
Result<std::string> decode_setting_text(std::string_view base64_text);

Result<MinisignPublicKey> parse_public_key(std::string_view file_text);
Result<MinisignSignature> parse_signature(std::string_view file_text);

}  // namespace ferroway::integration::updater
