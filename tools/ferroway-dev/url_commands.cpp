// url, url-suite: the URL parser on the command line, and the conformance runner for any file in
// the format of the URL conformance data.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/url/conformance.h"
#include "base/url/url.h"
#include "dev_command.h"

namespace ferroway::dev {
namespace {

std::string dump(const nlohmann::ordered_json& j, int indent = -1) {
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// url [--json] INPUT [BASE]: the href (or the components), or "failure" with exit status 1.
int run_url(const Args& args) {
  std::size_t i = 0;
  const bool json = !args.empty() && args[0] == "--json";
  if (json) ++i;
  if (args.size() - i < 1 || args.size() - i > 2) {
    std::fprintf(stderr, "usage: ferroway-dev url [--json] INPUT [BASE]\n");
    return 2;
  }
  std::optional<url::Url> base;
  if (args.size() - i == 2) {
    base = url::parse(args[i + 1]);
    if (!base) {
      std::puts("failure");
      return 1;
    }
  }
  const auto parsed = url::parse(args[i], base ? &*base : nullptr);
  if (!parsed) {
    std::puts("failure");
    return 1;
  }
  const std::string out = json ? dump(url::components_json(*parsed), 2) : parsed->href();
  std::puts(out.c_str());
  return 0;
}

// url-suite FILE: every case of the file; the failing ones are printed, then the totals.
int run_url_suite(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: ferroway-dev url-suite FILE\n");
    return 2;
  }
  std::ifstream in(args[0]);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
    return 2;
  }
  const auto data = nlohmann::json::parse(in, nullptr, false);
  if (!data.is_array()) {
    std::fprintf(stderr, "%s is not a JSON array\n", args[0].c_str());
    return 2;
  }
  int passed = 0, failed = 0;
  for (const auto& test : data) {
    if (!test.is_object() || !test.contains("input") || !test["input"].is_string()) continue;
    std::vector<std::string> problems;
    try {
      problems = url::check_conformance_case(test);
    } catch (const nlohmann::json::exception& e) {
      problems.push_back(std::string("malformed case: ") + e.what());
    }
    if (problems.empty()) {
      ++passed;
      continue;
    }
    ++failed;
    std::string line = "FAIL " + dump(test["input"]);
    if (test.contains("base") && !test["base"].is_null()) line += " with base " + dump(test["base"]);
    std::cout << line << '\n';
    for (const auto& p : problems) std::cout << "  " << p << '\n';
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}

Registrar url_reg{{"url", "[--json] INPUT [BASE]", &run_url}};
Registrar suite_reg{{"url-suite", "FILE", &run_url_suite}};

}  // namespace
}  // namespace ferroway::dev
