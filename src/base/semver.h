#pragma once

// Semantic versions: parsing, normal-form writing and the release ordering the update check uses.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ferroway {

struct Semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated pre-release identifiers, in order
  std::vector<std::string> build;  // dot-separated build-metadata identifiers, in order
};

// Parses a strict "MAJOR.MINOR.PATCH[-PRE][+BUILD]" text.
Result<Semver> parse_semver(std::string_view text);

// Parses a version as release manifests write it: every leading "v" is stripped first (v1.2.0 is 1.2.0).
Result<Semver> parse_release_version(std::string_view text);

// The normal form, e.g. "1.2.0-rc.1+build.5".
std::string to_string(const Semver& version);

// Release order: numbers first, then pre-release (none ranks above any), then build metadata (none ranks
// below any), identifiers compared one by one. Two versions compare equal only when every part is the
// same, so "differ in any part" is simply a != b.
std::strong_ordering operator<=>(const Semver& a, const Semver& b);
bool operator==(const Semver& a, const Semver& b);

}  // namespace ferroway
