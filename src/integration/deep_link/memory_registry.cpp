/*
 * Stores registry keys in one flat ordered map, from root and folded full path to the key's
 * values. As there are no tree nodes, parents are entered explicitly when a key is created, and a
 * tree is deleted by comparing path prefixes. Opening or reading through the classes root is
 * redirected to the user's classes and then the machine's. Denied paths are consulted by deletion
 * alone.
 */
#include "integration/deep_link/memory_registry.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>

namespace ferroway::integration {

namespace {

// Ends in a separator so that a class key can be appended directly.
constexpr const char* kClassesKey = "software\\classes\\";

std::string fold(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // can hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::u16string utf16_from_utf8(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // This pass has no buffer and only measures. ICU reports that as a buffer overflow, so status
  // must be reset below, or the second call would return without converting.
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  return out;
}

RegistryError not_found() {
  return {kErrorFileNotFound, "The system cannot find the file specified."};
}

}  // namespace

const char* registry_root_name(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::current_user:
      return "HKEY_CURRENT_USER";
    case RegistryRoot::local_machine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::classes_root:
      return "HKEY_CLASSES_ROOT";
  }
  return "";
}

void MemoryRegistry::create(RegistryRoot root, const std::string& key) {
  const std::string folded = fold(key);
  // For "a\b\c" this enters "a", "a\b" and finally, when find gives npos, the whole path. Keys
  // that exist already keep their values, as operator[] adds only what is missing.
  for (std::size_t end = 0; end != std::string::npos;) {
    end = folded.find('\\', end + 1);
    keys_[{root, folded.substr(0, end)}];
  }
}

MemoryRegistry::Key* MemoryRegistry::find(RegistryRoot root, const std::string& key) {
  // The pointer handed out stays valid while other keys are added, because map nodes do not move;
  // erasing the key ends it.
  const auto it = keys_.find({root, fold(key)});
  return it == keys_.end() ? nullptr : &it->second;
}

std::optional<RegistryError> MemoryRegistry::set_string(RegistryRoot root, const std::string& key,
                                                        const std::string& name, const std::string& data) {
  // The merged view cannot be written through set_string, and a refused call is not logged in
  // writes_.
  if (root == RegistryRoot::classes_root) return RegistryError{kErrorAccessDenied, "Access is denied."};
  // Logs key and name as the caller spelled them, before folding, so the case of the layout can
  // still be checked.
  writes_.push_back({root, key, name, data});
  put(root, key, name, RegistryValue{RegistryValueType::string, utf16_from_utf8(data)});
  return std::nullopt;
}

void MemoryRegistry::put(RegistryRoot root, const std::string& key, const std::string& name,
                         RegistryValue value) {
  create(root, key);
  // create has just entered the key, so find cannot return null here.
  find(root, key)->values[fold(name)] = std::move(value);
}

bool MemoryRegistry::can_open(RegistryRoot root, const std::string& key) {
  if (root == RegistryRoot::classes_root) {
    return find(RegistryRoot::current_user, kClassesKey + key) ||
           find(RegistryRoot::local_machine, kClassesKey + key);
  }
  return find(root, key) != nullptr;
}

std::variant<RegistryValue, RegistryError> MemoryRegistry::read(RegistryRoot root, const std::string& key,
                                                                const std::string& name) {
  if (root == RegistryRoot::classes_root) {
    // The user's classes hide the machine's.
    for (const RegistryRoot under : {RegistryRoot::current_user, RegistryRoot::local_machine}) {
      // The choice is made by key, not by value: once the user's key exists, a value missing from
      // it is not looked up in the machine's. The call recurses just once, since under is a real
      // root.
      if (find(under, kClassesKey + key)) return read(under, kClassesKey + key, name);
    }
    return not_found();
  }
  Key* found = find(root, key);
  if (!found) return not_found();
  const auto value = found->values.find(fold(name));
  if (value == found->values.end()) return not_found();
  return value->second;
}

std::optional<RegistryError> MemoryRegistry::delete_tree(RegistryRoot root, const std::string& key) {
  const std::string folded = fold(key);
  for (const auto& [denied_root, denied_key] : denied_) {
    // The added backslash keeps siblings apart: denying "a\b" covers "a\b\c" but not "a\bc". The
    // check precedes the lookup, so a denied key answers "Access is denied." even when absent.
    if (denied_root == root && (folded == denied_key || folded.starts_with(denied_key + "\\"))) {
      return RegistryError{kErrorAccessDenied, "Access is denied."};
    }
  }
  if (!find(root, key)) return not_found();
  // Matches whole components too, so deleting the class "foo" leaves "foobar" alone.
  std::erase_if(keys_, [&](const auto& item) {
    const auto& [item_root, item_key] = item.first;
    return item_root == root && (item_key == folded || item_key.starts_with(folded + "\\"));
  });
  return std::nullopt;
}

void MemoryRegistry::deny_delete(RegistryRoot root, const std::string& key) {
  denied_.insert({root, fold(key)});
}

}  // namespace ferroway::integration
