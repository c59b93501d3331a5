// Subcommands over the general facilities: version ordering and Base64 decoding.
#include <cstdio>

#include "base/base64.h"
#include "base/semver.h"
#include "dev_command.h"

namespace ferroway::dev {
namespace {

// semver-cmp A B: prints "<", "=" or ">" for A against B in release order; leading "v"s are stripped
// as the update check strips them from release manifests.
int semver_cmp(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: semver-cmp A B\n");
    return 2;
  }
  auto a = parse_release_version(args[0]);
  auto b = parse_release_version(args[1]);
  for (const auto* v : {&a, &b}) {
    if (!v->ok()) {
      std::fprintf(stderr, "%s\n", v->error().message.c_str());
      return 1;
    }
  }
  const auto order = *a <=> *b;
  std::printf("%s\n", order < 0 ? "<" : order > 0 ? ">" : "=");
  return 0;
}

// base64-decode TEXT: the decoded bytes in lower-case hex, or the decoder's error text.
int base64_decode(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: base64-decode TEXT\n");
    return 2;
  }
  auto bytes = base64::decode(args[0]);
  if (!bytes.ok()) {
    std::printf("%s\n", bytes.error().message.c_str());
    return 1;
  }
  for (std::uint8_t b : *bytes) std::printf("%02x", b);
  std::printf("\n");
  return 0;
}

Registrar semver_reg{{"semver-cmp", "A B", &semver_cmp}};
Registrar base64_reg{{"base64-decode", "TEXT", &base64_decode}};

}  // namespace
}  // namespace ferroway::dev
