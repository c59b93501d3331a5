#pragma once

// The start-up capture: a link given as the program's only argument, when its scheme is one of the
// configured desktop schemes.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ferroway::integration {

// The schemes of the "desktop" setting: one entry or a list of entries, each with "schemes". Anything
// else contributes no scheme.
std::vector<std::string> configured_schemes(const nlohmann::json& settings);

// arguments is the command line, program path first. The link to record (as its parsed, serialised
// URL), or nothing: without settings, without exactly one argument, when it does not parse as an
// absolute URL, or when its scheme is not configured.
std::optional<std::string> capture_start_link(const std::optional<nlohmann::json>& settings,
                                              const std::vector<std::string>& arguments);

}  // namespace ferroway::integration
