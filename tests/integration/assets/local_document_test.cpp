// A document of the local asset origin, shown by the real engine with the policy the shell adds:
// scripts and styles run only with the nonces drawn for this load, and the next load draws new ones.
// The stand-in's probe page embeds /script-check.html twice, one load after the other; the document
// posts what ran to the probe, which reports it to the stand-in server.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "probe.h"

namespace ferroway::testing {
namespace {

bool is_nonce(const json& value) {
  if (!value.is_string()) return false;
  const std::string text = value;
  return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos;
}

bool violated(const json& violations, const std::string& directive) {
  for (const auto& v : violations) {
    // "script-src-elem" where the engine splits the directive, "script-src" where it does not.
    if (v["directive"].get<std::string>().starts_with(directive) && v["blocked"] == "inline") return true;
  }
  return false;
}

TEST(LocalDocument, RunsOnlyNoncedScriptsAndStylesWithFreshNoncesOnEveryLoad) {
  StandIn server;
  ShellProcess shell;
  const std::string document = kLocal + "/script-check.html";
  shell.start(start_then(server, with(with("/probe", "embed", document), "embed", document)),
              server.origin() + "/app?panel=tavon");

  auto loads = wait_reports(server, "probe-message", 2);
  ASSERT_EQ(loads.size(), 2u) << shell.stderr_text();
  // The reports may reach the server in either order.
  std::ranges::sort(loads, {}, [](const json& r) { return r["frame"].get<int>(); });

  std::vector<std::set<std::string>> drawn;
  for (std::size_t i = 0; i < loads.size(); ++i) {
    const json& load = loads[i];
    const json& seen = load["data"];
    SCOPED_TRACE("load " + std::to_string(i) + ": " + load.dump());
    EXPECT_EQ(load["frame"], i);
    EXPECT_EQ(load["origin"], kLocal);
    EXPECT_EQ(seen["href"], document);

    // The elements in document order: the reporting script, the signed and the unsigned script, the
    // signed and the unsigned style. The placeholder became a nonce wherever it was.
    const json& nonces = seen["nonces"];
    ASSERT_EQ(nonces.size(), 5u);
    EXPECT_TRUE(is_nonce(nonces[0]));
    EXPECT_TRUE(is_nonce(nonces[1]));
    EXPECT_EQ(nonces[2], "");
    EXPECT_TRUE(is_nonce(nonces[3]));
    EXPECT_EQ(nonces[4], "");

    // The signed script ran (its text changed when served, so only its nonce admits it) and saw the
    // placeholder in its text replaced; the same script without the nonce was blocked.
    EXPECT_TRUE(is_nonce(seen["signedScript"]));
    EXPECT_TRUE(seen["unsignedScript"].is_null());
    EXPECT_TRUE(violated(seen["violations"], "script-src"));
    EXPECT_EQ(seen["signedStyle"], "rgb(0, 128, 0)");
    EXPECT_NE(seen["unsignedStyle"], "rgb(255, 0, 0)");
    EXPECT_TRUE(violated(seen["violations"], "style-src"));

    // Every placeholder got a nonce of its own.
    std::set<std::string> mine;
    for (const json& n : {nonces[0], nonces[1], nonces[3], seen["signedScript"]}) {
      if (is_nonce(n)) mine.insert(n.get<std::string>());
    }
    EXPECT_EQ(mine.size(), 4u);
    drawn.push_back(mine);
  }

  // The second load was served again, not taken from a cache: none of its nonces is an old one.
  for (const auto& n : drawn[1]) EXPECT_FALSE(drawn[0].contains(n)) << n;
}

}  // namespace
}  // namespace ferroway::testing
