// serve REQUEST_URL: answers a request of the local asset origin as the main window would get it.
// asset KEY: writes the decompressed bytes stored under KEY.
#include <sodium.h>

#include <cstdio>
#include <string>

#include "config/assets/asset_bundle.h"
#include "config/assets/serve_local_asset.h"
#include "config/build_settings.h"
#include "config/csp.h"
#include "config/local_origin.h"
#include "dev_command.h"

namespace ferroway::dev {
namespace {

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

int serve(const Args& args) {
  if (args.size() != 1) return 2;
  // A bare path is taken on the local asset origin.
  const std::string url = args[0].starts_with("/") ? config::kLocalAssetOrigin + args[0] : args[0];
  const std::string start_url = "https://" + std::string(build::kAppHost) + "/app";
  const auto response = config::serve_local_asset(config::builtin_asset_bundle(), url, start_url,
                                                  config::content_security_policy());
  std::printf("status %d\n", response.status);
  for (const auto& [name, value] : response.headers) std::printf("%s: %s\n", name.c_str(), value.c_str());
  std::printf("\nbody %zu %s\n", response.body.size(), sha256_hex(response.body).c_str());
  return 0;
}

int asset(const Args& args) {
  if (args.size() != 1) return 2;
  const auto bytes = config::get_asset(config::builtin_asset_bundle(), args[0]);
  if (!bytes) return 1;
  std::fwrite(bytes->data(), 1, bytes->size(), stdout);
  return 0;
}

Registrar serve_command{{"serve", "REQUEST_URL", &serve}};
Registrar asset_command{{"asset", "KEY", &asset}};

}  // namespace
}  // namespace ferroway::dev
