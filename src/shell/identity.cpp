#include "shell/identity.h"

namespace ferroway::shell {

namespace {
constexpr const char* kVersion = "0.1.0";  // the package version
constexpr const char* kChannel = "unsigned";
}  // namespace

ContainerIdentity builtin_container_identity() {
  return {PRODUCT_NAME, kVersion, kChannel};
}

std::string identity_script(const ContainerIdentity& identity) {
  return "window.__BALVEK_CONTAINER__ = { product: \"" + identity.product + "\", version: \"" +
         identity.version + "\", channel: \"" + identity.channel + "\" };";
}

}  // namespace ferroway::shell
