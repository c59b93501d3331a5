#pragma once

// The Windows registry layout of a URL scheme, written against the Registry interface: the per-user
// class keys "register" writes, the machine-then-user removal, and the check through the merged
// class view.

#include <functional>
#include <memory>
#include <string>

#include "integration/deep_link/registry.h"
#include "integration/deep_link/scheme_registrar.h"

namespace ferroway::integration {

// The Windows system texts of the errors the check names itself.
inline constexpr const char* kInvalidDataText = "The data is invalid.";
inline constexpr const char* kNoUnicodeTranslationText =
    "No mapping for the Unicode character exists in the target multi-byte code page.";

// The running program's path without its "\\?\" prefix when the path is valid without it: a drive
// path shorter than the classic limit, with no reserved device names, no component ending in a dot
// or a space, no "." or ".." components and no characters Windows refuses in names.
std::string simplified_program_path(const std::string& path);

// What "register" writes as the open command: the quoted program path, a space, then "%1" quoted.
std::string open_command(const std::string& program_path);

struct WindowsSchemeValue {
  std::string key;   // below HKEY_CURRENT_USER
  std::string name;  // empty: the key's default value
  std::string data;
};
// The values "register" writes for scheme, in order.
std::vector<WindowsSchemeValue> windows_scheme_values(const std::string& scheme,
                                                      const std::string& identifier,
                                                      const std::string& program_path);

class WindowsSchemeRegistrar final : public SchemeRegistrar {
 public:
  // program_path answers the running program's full path, or the error of finding it.
  WindowsSchemeRegistrar(std::shared_ptr<Registry> registry, std::string identifier,
                         std::function<Result<std::string>()> program_path);

  Result<void> register_scheme(const std::string& scheme) override;
  Result<void> unregister_scheme(const std::string& scheme) override;
  Result<bool> is_registered(const std::string& scheme) override;

 private:
  std::shared_ptr<Registry> registry_;
  std::string identifier_;
  std::function<Result<std::string>()> program_path_;
};

}  // namespace ferroway::integration
