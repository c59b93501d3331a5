#include "config/assets/document_policy.h"

#include <gtest/gtest.h>

#include <regex>

#include "config/build_settings.h"
#include "config/csp.h"

namespace ferroway::config {
namespace {

// Nonces are random: the expectations write them as "N" and the check puts the drawn ones back.
std::string with_placeholder_nonces(const std::string& policy) {
  return std::regex_replace(policy, std::regex("'nonce-[0-9]+'"), "'nonce-N'");
}

TEST(DocumentPolicy, CompletesScriptAndStyleSources) {
  const std::string_view hashes[] = {"'sha256-A'", "'sha256-B'"};
  const std::string S(kScriptNoncePlaceholder), T(kStyleNoncePlaceholder);
  const struct {
    const char* name;
    std::string html;
    std::string csp;
    bool with_hashes;
    std::string policy;
  } cases[] = {
      {"nothing to add", "<p>plain</p>", "default-src 'self'; object-src 'none'", false,
       "default-src 'self'; object-src 'none'"},
      {"hashes alone complete script-src", "<p>plain</p>", "default-src 'self'; script-src 'self'", true,
       "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'"},
      {"missing script-src is created with 'self'", "<script nonce=\"" + S + "\"></script>",
       "object-src 'none'", true, "object-src 'none'; script-src 'self' 'nonce-N' 'sha256-A' 'sha256-B'"},
      {"'self' is not repeated, other sources stay first", "<script nonce=\"" + S + "\"></script>",
       "script-src https://cdn.example 'self'", false, "script-src https://cdn.example 'self' 'nonce-N'"},
      {"one nonce per occurrence", S + S + T, "script-src 'self'", false,
       "script-src 'self' 'nonce-N' 'nonce-N'; style-src 'self' 'nonce-N'"},
      {"style nonce only", "<style nonce=\"" + T + "\"></style>", "style-src 'self' https://fonts.example",
       false, "style-src 'self' https://fonts.example 'nonce-N'"},
      {"a repeated directive keeps its last list", "", "img-src a; script-src b; img-src c d", false,
       "img-src c d; script-src b"},
      {"extra spaces and empty parts are dropped", "", "  default-src   'self' ;; object-src 'none' ;", false,
       "default-src 'self'; object-src 'none'"},
      {"a directive without sources", "", "upgrade-insecure-requests; object-src 'none'", false,
       "upgrade-insecure-requests; object-src 'none'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string html = c.html;
    const std::string policy = apply_document_policy(
        html, c.csp,
        c.with_hashes ? std::span<const std::string_view>(hashes) : std::span<const std::string_view>());
    EXPECT_EQ(with_placeholder_nonces(policy), c.policy);
    EXPECT_EQ(html.find("__FERROWAY_"), std::string::npos);
  }
}

TEST(DocumentPolicy, NoncesInTheDocumentMatchThePolicyInOrder) {
  std::string html = "<script nonce=\"" + std::string(kScriptNoncePlaceholder) +
                     "\">a</script><script nonce=\"" + std::string(kScriptNoncePlaceholder) + "\">b</script>";
  const std::string policy = apply_document_policy(html, "script-src 'self'", {});
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      html, m, std::regex("<script nonce=\"([0-9]+)\">a</script><script nonce=\"([0-9]+)\">b</script>")));
  EXPECT_EQ(policy, "script-src 'self' 'nonce-" + m[1].str() + "' 'nonce-" + m[2].str() + "'");
  EXPECT_NE(m[1].str(), m[2].str());
}

TEST(ContentSecurityPolicy, HasTheConfiguredDirectivesInOrder) {
  const std::string policy = content_security_policy();
  const std::string app = build::kAppHost;
  // Each directive with the sources a test can name without repeating the build settings' values.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"default-src", {"'self'", "fwlocal:"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "https://" + std::string(build::kCspFontStyleHost)}},
      {"font-src", {"'self'", "https://" + std::string(build::kCspFontFileHost)}},
      {"img-src", {"'self'", "data:", "https://" + app, "https://*." + app}},
      {"connect-src",
       {"'self'", "https://" + std::string(build::kCspApiHost),
        "https://" + std::string(build::kCspApiStagingHost),
        "https://*." + std::string(build::kCspCloudAppDomain),
        "https://*." + std::string(build::kCspStorage1Domain),
        "https://*." + std::string(build::kCspStorage2Domain), "https://" + app, "https://*." + app}},
      {"object-src", {"'none'"}},
  };
  std::string written;
  for (const auto& [name, sources] : expected) {
    if (!written.empty()) written += "; ";
    written += name;
    for (const auto& s : sources) written += " " + s;
  }
  EXPECT_EQ(policy, written);
  EXPECT_FALSE(policy.ends_with(";"));
  EXPECT_FALSE(policy.ends_with(" "));
}

}  // namespace
}  // namespace ferroway::config
