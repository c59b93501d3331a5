#pragma once

// JSON that comes from outside the program (a page's message, an update server's manifest, settings
// handed in on a command line). The JSON reader itself keeps its own stack, but copying, comparing
// and writing a value out recurse once per level, so a small document nested a few hundred thousand
// levels deep ends the process. Such text is refused before it is read.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace ferroway {

// The deepest nesting of arrays and objects any outside document may have.
inline constexpr std::size_t kMaxJsonNesting = 256;
// The reader's description of a document beyond it.
inline constexpr std::string_view kJsonNestedTooDeeply = "JSON nested more than 256 levels deep";
static_assert(kMaxJsonNesting == 256, "the description names the limit");

// True when no array or object in text (outside strings) lies deeper than limit. Stops at the first
// level past it; text that is not JSON at all is left for the reader to refuse.
bool json_nesting_within(std::string_view text, std::size_t limit = kMaxJsonNesting);

// Reads outside text: nothing when it is nested too deeply or is not exactly one JSON value.
std::optional<nlohmann::json> parse_outside_json(std::string_view text);

}  // namespace ferroway
