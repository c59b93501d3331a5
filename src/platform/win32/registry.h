/*
 * Declares registry access behind the integration layer's interface, with names and data passed in
 * as UTF-8 and no state kept between calls.
 */
#pragma once

// The scheme registration's Registry on the Windows registry functions.

#include "integration/deep_link/registry.h"

namespace ferroway::win32 {

class Win32Registry final : public integration::Registry {
 public:
  // Overwrites a value that already exists; an empty result means success.
  std::optional<integration::RegistryError> set_string(integration::RegistryRoot root, const std::string& key,
                                                       const std::string& name,
                                                       const std::string& data) override;
  bool can_open(integration::RegistryRoot root, const std::string& key) override;
  // An empty name reads the key's default value. The variant holds either the value or the error,
  // so callers must check which one they got.
  std::variant<integration::RegistryValue, integration::RegistryError> read(integration::RegistryRoot root,
                                                                            const std::string& key,
                                                                            const std::string& name) override;
  std::optional<integration::RegistryError> delete_tree(integration::RegistryRoot root,
                                                        const std::string& key) override;
};

}  // namespace ferroway::win32
