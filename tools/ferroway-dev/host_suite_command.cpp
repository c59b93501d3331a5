// host-suite FILE: the host parser over a file of domain-to-ASCII cases ({"input", "output"}, output
// null for a refusal), each also as the host of an https URL; the failing ones, then the totals. Shows
// how the platform's IDNA provider decides.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/url/url.h"
#include "dev_command.h"

namespace ferroway::dev {
namespace {

std::string show(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              : "failure";
}

int host_suite(const Args& args) {
  if (args.size() != 1) return 2;
  std::ifstream in(args[0]);
  const auto data = nlohmann::json::parse(in, nullptr, false);
  if (!data.is_array()) {
    std::cerr << args[0] << " is not a JSON array\n";
    return 2;
  }
  int passed = 0, failed = 0;
  for (const auto& test : data) {
    if (!test.is_object() || !test.contains("input") || !test["input"].is_string()) continue;
    const std::string input = test["input"].get<std::string>();
    const std::optional<std::string> expected = test.contains("output") && test["output"].is_string()
                                                    ? std::optional(test["output"].get<std::string>())
                                                    : std::nullopt;
    const auto host = url::parse_host(input);
    const auto parsed = url::parse("https://" + input + "/x");
    const std::optional<std::string> via_url = parsed ? std::optional(parsed->hostname()) : std::nullopt;
    if (host == expected && via_url == expected) {
      ++passed;
      continue;
    }
    ++failed;
    std::cout << "FAIL " << show(input) << ": expected " << show(expected) << ", got " << show(host);
    if (via_url != host) std::cout << " (as a URL's host: " << show(via_url) << ")";
    std::cout << '\n';
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}

const Registrar host_suite_registrar{{"host-suite", "FILE", &host_suite}};

}  // namespace
}  // namespace ferroway::dev
