#pragma once

// A registry held in memory, with the behaviour the scheme layout depends on: keys and value names
// compared without case, parents created with their children, whole trees deleted, and the class view
// (HKEY_CLASSES_ROOT) merged from the user's and the machine's "Software\Classes", the user's first.
// The tests and the developer tool run the Windows layout against it.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "integration/deep_link/registry.h"

namespace ferroway::integration {

inline constexpr std::uint32_t kErrorAccessDenied = 5;

class MemoryRegistry final : public Registry {
 public:
  std::optional<RegistryError> set_string(RegistryRoot root, const std::string& key, const std::string& name,
                                          const std::string& data) override;
  bool can_open(RegistryRoot root, const std::string& key) override;
  std::variant<RegistryValue, RegistryError> read(RegistryRoot root, const std::string& key,
                                                  const std::string& name) override;
  std::optional<RegistryError> delete_tree(RegistryRoot root, const std::string& key) override;

  // Stores value as it stands (any type, any code units), for the reader's error cases.
  void put(RegistryRoot root, const std::string& key, const std::string& name, RegistryValue value);
  // Deleting below this key of root fails with "Access is denied.", as without administrator rights.
  void deny_delete(RegistryRoot root, const std::string& key);

  struct Write {
    RegistryRoot root;
    std::string key;
    std::string name;
    std::string data;
  };
  // Every set_string so far, in order.
  const std::vector<Write>& writes() const { return writes_; }

 private:
  using Path = std::pair<RegistryRoot, std::string>;  // key folded to lower case
  struct Key {
    std::map<std::string, RegistryValue> values;  // by name folded to lower case
  };
  void create(RegistryRoot root, const std::string& key);
  Key* find(RegistryRoot root, const std::string& key);

  std::map<Path, Key> keys_;
  std::set<Path> denied_;
  std::vector<Write> writes_;
};

// "HKEY_CURRENT_USER" and the other roots' full names.
const char* registry_root_name(RegistryRoot root);

}  // namespace ferroway::integration
