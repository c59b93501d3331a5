#pragma once

// The texts a failed package verification rejects with. Pages see them verbatim; the verifier, the
// developer tool and the tests share them. Base64 failures keep the decoder's own texts.

#include <string>
#include <string_view>

namespace ferroway::integration::updater::texts {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

// A key or signature setting whose Base64 decodes to bytes that are not UTF-8 text.
inline std::string undecodable_signature(std::string_view text) {
  return "The signature " + std::string(text) +
         " could not be decoded, please check if it is a valid base64 string. The signature must be "
         "the contents of the `.sig` file the packager wrote, given as a string.";
}

}  // namespace ferroway::integration::updater::texts
