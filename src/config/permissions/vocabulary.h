#pragma once

// The permission vocabulary the built-in table was resolved from, compiled in as data for review and
// for the developer tool. Calls are never tested against it, only against the resolved table.

#include <span>
#include <string_view>

namespace ferroway::config {

struct VocabularyPermission {
  std::string_view prefix;      // the service's name in permission identifiers: "core:window", "opener"
  std::string_view service;     // the service's name in command names: "window", "opener"
  std::string_view identifier;  // local name: "allow-set-focus"
  std::span<const std::string_view> allow;  // commands it grants
  std::span<const std::string_view> deny;   // commands it denies
  std::string_view scope_allow;             // JSON array text
  std::string_view scope_deny;              // JSON array text
};

// A named set of permissions, such as "core:window:default" or "core:default".
struct VocabularySet {
  std::string_view prefix;
  std::string_view identifier;                    // "default"
  std::span<const std::string_view> permissions;  // fully qualified: "core:window:allow-title"
};

std::span<const VocabularyPermission> permission_vocabulary();
std::span<const VocabularySet> permission_sets();

}  // namespace ferroway::config
