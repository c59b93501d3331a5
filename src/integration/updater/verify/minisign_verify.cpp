#include "integration/updater/verify/minisign_verify.h"

#include <sodium.h>

#include <vector>

#include "integration/updater/verify/minisign_format.h"
#include "integration/updater/verify/verify_texts.h"

namespace ferroway::integration::updater {
namespace {

Error verification_failed() {
  return Error{std::string(texts::kVerificationFailed)};
}

bool check_package(std::string_view package, const MinisignSignature& signature,
                   const MinisignPublicKey& key) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
  if (!signature.prehashed) {
    return crypto_sign_verify_detached(signature.signature.data(), bytes, package.size(), key.key.data()) ==
           0;
  }
  unsigned char hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, bytes, package.size(), nullptr, 0);
  return crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data()) == 0;
}

// The global signature covers the package signature followed by the trusted comment, so the comment
// (which names the file and the time of signing) cannot be swapped.
bool check_trusted_comment(const MinisignSignature& signature, const MinisignPublicKey& key) {
  std::vector<unsigned char> signed_text(signature.signature.begin(), signature.signature.end());
  signed_text.insert(signed_text.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return crypto_sign_verify_detached(signature.global_signature.data(), signed_text.data(),
                                     signed_text.size(), key.key.data()) == 0;
}

}  // namespace

Result<void> verify_signature(std::string_view package, std::string_view signature_base64,
                              std::string_view public_key_base64) {
  if (sodium_init() < 0) return verification_failed();

  // 1. The key first: a bad key setting is reported whatever the signature.
  auto key_text = decode_setting_text(public_key_base64);
  if (!key_text.ok()) return key_text.error();
  auto key = parse_public_key(*key_text);
  if (!key.ok()) return key.error();

  // 2. The signature file.
  auto signature_text = decode_setting_text(signature_base64);
  if (!signature_text.ok()) return signature_text.error();
  auto signature = parse_signature(*signature_text);
  if (!signature.ok()) return signature.error();

  // 3. Both must name the same key.
  if (signature->key_id != key->key_id) return Error{std::string(texts::kDifferentKey)};

  // 4. The package signature, then the global signature over the trusted comment.
  if (!check_package(package, *signature, *key)) return verification_failed();
  if (!check_trusted_comment(*signature, *key)) return verification_failed();
  return {};
}

}  // namespace ferroway::integration::updater
