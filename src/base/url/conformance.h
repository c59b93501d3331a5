#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/url/url.h"

namespace ferroway::url {

// The URL's components under the key names of the URL conformance data (href, origin, protocol,
// username, password, host, hostname, port, pathname, search, hash).
nlohmann::ordered_json components_json(const Url& url);

// Runs one case of the conformance data (an object with "input", "base" and either "failure" or
// the expected components) and lists how the parser's result differs; empty when the case passes.
// Besides the listed components it checks that the href parses back to itself.
std::vector<std::string> check_conformance_case(const nlohmann::json& test);

// The query as a form-urlencoded list re-serialised (the data's "searchParams").
std::string search_params_text(std::string_view query);

}  // namespace ferroway::url
