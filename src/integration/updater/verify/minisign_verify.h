#pragma once

// Verification of a downloaded update package against its detached signature, in the minisign file
// format, before anything of it touches the disk.

#include <string_view>

#include "base/result.h"

namespace ferroway::integration::updater {

// Checks that signature_base64 (Base64 of a signature file's text) signs package under
// public_key_base64 (Base64 of a public-key file's text). The key is read first, so a bad key setting
// is reported whatever the signature. Fails with the texts of verify_texts.h or the Base64 decoder's.
Result<void> verify_signature(std::string_view package, std::string_view signature_base64,
                              std::string_view public_key_base64);

}  // namespace ferroway::integration::updater
