#pragma once

// The Windows registry as the scheme registration uses it. The registration layout is written against
// this interface so it runs (and is tested) anywhere; the Win32 implementation sits in platform/win32,
// an in-memory one in the tests.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/result.h"

namespace ferroway::integration {

enum class RegistryRoot { current_user, local_machine, classes_root };

// Windows error codes the registration names on its own (others come from the registry functions).
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorNoUnicodeTranslation = 1113;

// A registry failure: the Windows error code and the system's text for it.
struct RegistryError {
  std::uint32_t code = 0;
  std::string message;
};

// A value as stored: its type and its raw UTF-16 code units (trailing NULs and unpaired surrogates
// included), so the reader decides what counts as valid text.
enum class RegistryValueType { string, expand_string, other };
struct RegistryValue {
  RegistryValueType type = RegistryValueType::string;
  std::u16string data;
};

class Registry {
 public:
  virtual ~Registry() = default;

  // Creates key below root (and its parents) when missing, then sets value name (empty: the key's
  // default value) to data as REG_SZ. Keys and names are UTF-8 with backslash separators.
  virtual std::optional<RegistryError> set_string(RegistryRoot root, const std::string& key,
                                                  const std::string& name, const std::string& data) = 0;
  // Whether key can be opened for reading.
  virtual bool can_open(RegistryRoot root, const std::string& key) = 0;
  // Reads value name of key: the value, or the error (kErrorFileNotFound when key or value is absent).
  virtual std::variant<RegistryValue, RegistryError> read(RegistryRoot root, const std::string& key,
                                                          const std::string& name) = 0;
  // Deletes key with everything below it.
  virtual std::optional<RegistryError> delete_tree(RegistryRoot root, const std::string& key) = 0;
};

}  // namespace ferroway::integration
