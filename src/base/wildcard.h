#pragma once

// Wildcard patterns, as used by URL scopes and window-label patterns: "*" matches any run of characters
// (including "/" and none), "?" any one character, "[set]" one character of the set ("[!set]" one not in
// it; "a-z" ranges; a "]" right after the opening bracket is a member), anything else itself. Matching is
// case-sensitive, covers the whole text, and works on UTF-8 characters rather than bytes.

#include <string_view>

namespace ferroway::wildcard {

bool matches(std::string_view pattern, std::string_view text);

}  // namespace ferroway::wildcard
