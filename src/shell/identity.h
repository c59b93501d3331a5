#pragma once

// ContainerIdentity: how the shell announces itself to every page, through the page global
// __BALVEK_CONTAINER__.

#include <string>

namespace ferroway::shell {

// The product as users see it: the window title, the identity's product and the tray's first item.
inline constexpr const char* PRODUCT_NAME = "Ferroway";

struct ContainerIdentity {
  std::string product;
  std::string version;
  std::string channel;
};

// The built-in values: "Ferroway", the package version "0.1.0", the release channel "unsigned".
ContainerIdentity builtin_container_identity();

// One statement assigning the identity to window.__BALVEK_CONTAINER__. The values go in as they are:
// the built-in ones hold no quote or backslash.
std::string identity_script(const ContainerIdentity& identity);

}  // namespace ferroway::shell
