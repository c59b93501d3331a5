#include "base/url/conformance.h"

#include "base/url/percent_encode.h"

namespace ferroway::url {
namespace {

// Bases against which a relative input marked "relativeTo" must resolve: it fails on its own, but
// a document with such a URL would accept it, so callers that resolve against one must be aware.
constexpr const char* kNonOpaquePathBases[] = {"https://example.test/dir/file",
                                               "http://example.test/dir/file", "file:///dir/file"};
constexpr const char* kOpaquePathBase = "data:text/plain,opaque";

bool parses_against_any(std::string_view input, std::initializer_list<const char*> bases) {
  for (const char* text : bases) {
    const auto base = parse(text);
    if (base && parse(input, &*base)) return true;
  }
  return false;
}

std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

nlohmann::ordered_json components_json(const Url& url) {
  return {
      {"href", url.href()},         {"origin", url.origin()},   {"protocol", url.protocol()},
      {"username", url.username},   {"password", url.password}, {"host", url.host_with_port()},
      {"hostname", url.hostname()}, {"port", url.port_text()},  {"pathname", url.pathname()},
      {"search", url.search()},     {"hash", url.hash()},
  };
}

std::string search_params_text(std::string_view query) {
  std::string out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) {
      if (end == query.size()) break;
      continue;
    }
    const std::size_t eq = pair.find('=');
    const std::string_view parts[2] = {
        pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1)};
    if (!out.empty()) out += '&';
    for (int i = 0; i < 2; ++i) {
      std::string text(parts[i]);
      for (char& ch : text) {
        if (ch == '+') ch = ' ';
      }
      std::string decoded = detail::percent_decode(text), repaired;
      if (detail::repair_utf8(decoded, repaired)) decoded = std::move(repaired);
      for (const char ch : decoded) {
        if (ch == ' ') {
          out += '+';
        } else {
          detail::append_encoded(out, static_cast<unsigned char>(ch), detail::EncodeSet::kFormUrlencoded);
        }
      }
      if (i == 0) out += '=';
    }
    if (end == query.size()) break;
  }
  return out;
}

std::vector<std::string> check_conformance_case(const nlohmann::json& test) {
  std::vector<std::string> problems;
  const std::string input = test.at("input").get<std::string>();

  std::optional<Url> base;
  if (test.contains("base") && !test["base"].is_null()) {
    base = parse(test["base"].get<std::string>());
    if (!base) {
      problems.push_back("the base does not parse");
      return problems;
    }
  }
  const auto url = parse(input, base ? &*base : nullptr);

  if (test.value("failure", false)) {
    if (url) problems.push_back("expected failure, got " + quoted(url->href()));
    const std::string relative_to = test.value("relativeTo", "");
    if (relative_to == "non-opaque-path-base" || relative_to == "any-base") {
      if (!parses_against_any(input,
                              {kNonOpaquePathBases[0], kNonOpaquePathBases[1], kNonOpaquePathBases[2]})) {
        problems.push_back("does not resolve against a base with a non-opaque path");
      }
    }
    if (relative_to == "any-base" && !parses_against_any(input, {kOpaquePathBase})) {
      problems.push_back("does not resolve against a base with an opaque path");
    }
    return problems;
  }

  if (!url) {
    problems.push_back("failed to parse");
    return problems;
  }
  const nlohmann::ordered_json got = components_json(*url);
  for (const auto& [key, value] : got.items()) {
    if (!test.contains(key)) continue;
    const auto expected = test[key].get<std::string>();
    if (value.get<std::string>() != expected) {
      problems.push_back(key + ": expected " + quoted(expected) + ", got " +
                         quoted(value.get<std::string>()));
    }
  }
  if (test.contains("searchParams")) {
    const std::string got_params = search_params_text(url->query.value_or(""));
    if (got_params != test["searchParams"].get<std::string>()) {
      problems.push_back("searchParams: expected " + quoted(test["searchParams"].get<std::string>()) +
                         ", got " + quoted(got_params));
    }
  }
  // Serialisation must be stable: the href parses back to the same href.
  const std::string href = url->href();
  const auto again = parse(href);
  if (!again || again->href() != href) {
    problems.push_back("href does not parse back to itself: " + (again ? quoted(again->href()) : "failure"));
  }
  return problems;
}

}  // namespace ferroway::url
