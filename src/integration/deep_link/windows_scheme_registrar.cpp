/*
 * Translates a URL scheme into the registry values that make the program its handler, and checks
 * or removes them again. Registering writes under the current user, while the check reads the open
 * command through the merged class view. Both sides build that command from the program's present
 * path with the same functions, so they can be compared as plain text. A program that has moved
 * since it registered therefore counts as not registered.
 */
#include "integration/deep_link/windows_scheme_registrar.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/utf8.h"

namespace ferroway::integration {

namespace {

// An exclusive limit, counted in UTF-8 bytes without the prefix: 259 still passes, 260 keeps the
// path as it was.
constexpr std::size_t kClassicPathLimit = 260;

std::string classes_key(const std::string& scheme) {
  return "Software\\Classes\\" + scheme;
}

Error registry_error(const RegistryError& error) {
  return Error{error.message};
}

// "con.txt" is cut to "con" and matches "CON"; "COM1" is reserved, but "COM10" is not, having five
// characters.
bool is_reserved_name(std::string component) {
  // The device names are reserved with any extension, in any case.
  component = component.substr(0, component.find('.'));
  std::transform(component.begin(), component.end(), component.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::array<const char*, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (const char* name : plain) {
    if (component == name) return true;
  }
  if (component.size() == 4 && (component.starts_with("COM") || component.starts_with("LPT")) &&
      component[3] >= '1' && component[3] <= '9') {
    return true;
  }
  return false;
}

bool is_valid_component(const std::string& component) {
  if (component.empty() || component == "." || component == "..") return false;
  if (component.back() == '.' || component.back() == ' ') return false;
  // Read as unsigned, so that the bytes of non-ASCII letters are not taken for control characters
  // below 0x20. The backslash is not in the list because the caller has already split on it.
  for (const unsigned char c : component) {
    if (c < 0x20 || std::string_view("<>:\"/|?*").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return !is_reserved_name(component);
}

}  // namespace

std::string simplified_program_path(const std::string& path) {
  constexpr std::string_view prefix = "\\\\?\\";
  if (!path.starts_with(prefix)) return path;
  const std::string rest = path.substr(prefix.size());
  // Only drive paths ("C:\..."): other verbatim forms have no plain spelling that means the same.
  const bool drive = rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[0])) &&
                     rest[1] == ':' && rest[2] == '\\';
  if (!drive || rest.size() >= kClassicPathLimit) return path;
  // Starts after "C:\" and checks one component at a time: "C:\Apps\x.exe" gives "Apps" and
  // "x.exe". min turns npos into the end of the text for the last one. A doubled backslash yields
  // an empty component, which keeps the original path.
  for (std::size_t start = 3; start < rest.size();) {
    const std::size_t end = std::min(rest.find('\\', start), rest.size());
    if (!is_valid_component(rest.substr(start, end - start))) return path;
    start = end + 1;
  }
  return rest;
}

std::string open_command(const std::string& program_path) {
  // The quotes keep a path with spaces in one piece; Windows puts the link in place of %1.
  return "\"" + program_path + "\" \"%1\"";
}

std::vector<WindowsSchemeValue> windows_scheme_values(const std::string& scheme,
                                                      const std::string& identifier,
                                                      const std::string& program_path) {
  const std::string key = classes_key(scheme);
  // Windows looks for the presence of "URL Protocol", so its data stays empty. The ",0" selects
  // the first icon in the program file.
  return {
      {key, "", "URL:" + identifier + " protocol"},
      {key, "URL Protocol", ""},
      {key + "\\DefaultIcon", "", program_path + ",0"},
      {key + "\\shell\\open\\command", "", open_command(program_path)},
  };
}

WindowsSchemeRegistrar::WindowsSchemeRegistrar(std::shared_ptr<Registry> registry, std::string identifier,
                                               std::function<Result<std::string>()> program_path)
    : registry_(std::move(registry)),
      identifier_(std::move(identifier)),
      program_path_(std::move(program_path)) {}

Result<void> WindowsSchemeRegistrar::register_scheme(const std::string& scheme) {
  // Asked for before the first write, so failing to find the path leaves the registry untouched.
  auto path = program_path_();
  if (!path) return path.error();
  // Under the current user, creating keys as needed; the first failure stops the rest.
  for (const auto& value : windows_scheme_values(scheme, identifier_, simplified_program_path(*path))) {
    if (auto failed = registry_->set_string(RegistryRoot::current_user, value.key, value.name, value.data)) {
      return registry_error(*failed);
    }
  }
  return {};
}

Result<void> WindowsSchemeRegistrar::unregister_scheme(const std::string& scheme) {
  const std::string key = classes_key(scheme);
  // The machine's registration first: without the rights to remove it, the command fails.
  for (const RegistryRoot root : {RegistryRoot::local_machine, RegistryRoot::current_user}) {
    // A root without the key is skipped, which is why removing a scheme registered nowhere
    // succeeds.
    if (!registry_->can_open(root, key)) continue;
    // Returning here on the machine's key leaves the user's registration in place.
    if (auto failed = registry_->delete_tree(root, key)) return registry_error(*failed);
  }
  return {};
}

Result<bool> WindowsSchemeRegistrar::is_registered(const std::string& scheme) {
  // No "Software\Classes" in front, as the classes root already shows the contents of that key.
  const std::string key = scheme + "\\shell\\open\\command";
  // A missing command key is a plain "no". If the key exists but its default value does not, the
  // read below reports an error instead.
  if (!registry_->can_open(RegistryRoot::classes_root, key)) return false;
  auto read = registry_->read(RegistryRoot::classes_root, key, "");
  if (const auto* failed = std::get_if<RegistryError>(&read)) return registry_error(*failed);
  auto& value = std::get<RegistryValue>(read);
  // Expandable strings are accepted too, but compared as stored, without expanding variables.
  if (value.type != RegistryValueType::string && value.type != RegistryValueType::expand_string) {
    return Error{kInvalidDataText};
  }
  while (!value.data.empty() && value.data.back() == u'\0') value.data.pop_back();
  // The trailing NULs had to go first, since one left over would make the comparison below fail.
  // Text that cannot be converted is an error rather than a "no".
  const auto text = ferroway::utf8_from_utf16(value.data);
  if (!text) return Error{kNoUnicodeTranslationText};
  auto path = program_path_();
  if (!path) return path.error();
  // An exact comparison: a different case, other quoting or another program's path all give false.
  return *text == open_command(simplified_program_path(*path));
}

}  // namespace ferroway::integration
