/*
 * Runs asset requests from URL to finished answer: path lookup with its fallbacks, content type,
 * allowed origin, and the security policy of HTML documents. Most tests use the built-in bundle
 * through serve(); those that need a missing or damaged file build a small FixtureBundle instead.
 * Nonces are random, so the expected body is rebuilt from the stored document and the nonces found
 * in the answer's policy header. The helpers near the top split headers and policies into parts
 * for that purpose.
 */
#include "config/assets/serve_local_asset.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "base/base64.h"
#include "config/assets/document_policy.h"
#include "config/build_settings.h"
#include "config/csp.h"
#include "fixture_bundle.h"

namespace ferroway::config {
namespace {

// The expected origin is the start URL without its path; the tests compare it with the origin that
// the answers grant.
const std::string kStartUrl = "https://" + std::string(build::kAppHost) + "/app";
const std::string kWindowOrigin = "https://" + std::string(build::kAppHost);

AssetResponse serve(std::string_view url) {
  return serve_local_asset(builtin_asset_bundle(), url, kStartUrl, content_security_policy());
}

// Names are compared exactly, letter case included, and the first match wins. nullopt means that
// the header is absent, which the tests keep apart from an empty value.
std::optional<std::string> header(const AssetResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// Splits the policy at ";" and each part at white space, so the blank after a semicolon does no
// harm. The first word is the directive name, and the rest are its sources in order. A directive
// without sources gets no entry in the map.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream parts(policy);
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string name, word;
    words >> name;
    while (words >> word) out[name].push_back(word);
  }
  return out;
}

std::vector<std::string> nonces_in(const std::vector<std::string>& sources) {
  std::vector<std::string> out;
  for (const auto& s : sources) {
    // Drops the 7 characters of "'nonce-" and the closing quote, 8 in all: "'nonce-42'" has 10
    // characters and yields the 2 characters "42".
    if (s.starts_with("'nonce-")) out.push_back(s.substr(7, s.size() - 8));
  }
  return out;
}

// The document as stored, with its placeholders replaced in order by the given nonces.
std::string with_nonces(std::string html, std::string_view placeholder,
                        const std::vector<std::string>& nonces) {
  // Each round replaces the first placeholder still left, so the nonces are used up in document
  // order. With too few nonces a placeholder remains and the caller's comparison fails.
  for (const auto& n : nonces) {
    const auto pos = html.find(placeholder);
    if (pos == std::string::npos) break;
    html.replace(pos, placeholder.size(), n);
  }
  return html;
}

// One request and its expected answer. The served key is listed separately because a fallback may
// answer with a different file from the one requested.
struct Case {
  const char* request;
  int status;
  const char* content_type;
  const char* served_key;  // the asset whose bytes make the body
};

// A path is found as written or with ".html" added, and otherwise the root document answers with
// status 200. A trailing "/" is ignored: "case-study-retail.html/" still finds the file.
TEST(ServeLocalAsset, ServesTheRightAssetWithItsType) {
  const Case cases[] = {
      {"fwlocal://localhost/", 200, "text/html", "/index.html"},
      {"fwlocal://localhost", 200, "text/html", "/index.html"},
      {"fwlocal://localhost/index", 200, "text/html", "/index.html"},
      {"fwlocal://localhost/index-ferroway.html", 200, "text/html", "/index-ferroway.html"},
      {"fwlocal://localhost/no-such-page", 200, "text/html", "/index.html"},
      {"fwlocal://localhost/ferroway/", 200, "text/html", "/index.html"},
      {"fwlocal://localhost/ferroway/case-study-retail", 200, "text/html",
       "/ferroway/case-study-retail.html"},
      {"fwlocal://localhost/ferroway/case-study-retail.html/", 200, "text/html",
       "/ferroway/case-study-retail.html"},
      {"fwlocal://localhost/icons.svg", 200, "image/svg+xml", "/icons.svg"},
      {"fwlocal://localhost/logo-ferroway.svg", 200, "image/svg+xml", "/logo-ferroway.svg"},
      {"fwlocal://localhost/favicon-32x32.png", 200, "image/png", "/favicon-32x32.png"},
      {"fwlocal://localhost/ferroway/team.jpg", 200, "image/jpeg", "/ferroway/team.jpg"},
      {"fwlocal://localhost/ferroway/case-study-logistics.pdf", 200, "application/pdf",
       "/ferroway/case-study-logistics.pdf"},
      {"fwlocal://localhost/robots.txt", 200, "text/plain", "/robots.txt"},
      {"fwlocal://localhost/sitemap.xml", 200, "text/xml", "/sitemap.xml"},
      // The manifest's extension is not in the table, so it falls to the default.
      {"fwlocal://localhost/site.webmanifest", 200, "text/html", "/site.webmanifest"},
      {"fwlocal://localhost/assets/vendor-c4c60b7c.js", 200, "text/javascript", "/assets/vendor-c4c60b7c.js"},
      {"fwlocal://localhost/assets/index-a946c99b.css", 200, "text/css", "/assets/index-a946c99b.css"},
      // Query and fragment play no part in lookup or type.
      {"fwlocal://localhost/assets/vendor-c4c60b7c.js?v=2#top", 200, "text/javascript",
       "/assets/vendor-c4c60b7c.js"},
      {"fwlocal://localhost/robots.txt#x.png", 200, "text/plain", "/robots.txt"},
      {"fwlocal://localhost/?page=robots.txt", 200, "text/html", "/index.html"},
      // Percent-decoding, "\" as a separator, empty and "." components.
      {"fwlocal://localhost/html4%2Ehtml", 200, "text/html", "/html4.html"},
      {"fwlocal://localhost/ferroway%5Cteam.jpg", 200, "image/jpeg", "/ferroway/team.jpg"},
      {"fwlocal://localhost/.//ferroway/./team.jpg", 200, "image/jpeg", "/ferroway/team.jpg"},
      // ".." is never resolved, so it cannot reach a file; the root document answers.
      {"fwlocal://localhost/ferroway/../robots.txt", 200, "text/plain", "/index.html"},
      // Another origin, or a look-alike, has an empty path.
      {"https://evil.example/robots.txt", 200, "text/html", "/index.html"},
      // The origin is cut as text: what follows it is the path, typed by its extension.
      {"fwlocal://localhostx/robots.txt", 200, "text/plain", "/index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const AssetResponse r = serve(c.request);
    EXPECT_EQ(r.status, c.status);
    // The grant depends on the window's start URL and not on the request, so it is the same for
    // the foreign origin in the table.
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), kWindowOrigin);
    const std::string served = std::string(c.served_key);
    // Reads the stored bytes directly from the bundle, which ties the body to one particular
    // asset. The assertion has to come before the value is dereferenced below.
    const auto stored = get_asset(builtin_asset_bundle(), served);
    ASSERT_TRUE(stored);
    const auto policy = header(r, "Content-Security-Policy");
    // The key of the served file decides whether there is a policy, not the content type. The web
    // manifest is typed "text/html" and has none, while the ".." request is typed "text/plain" and
    // has one, since the root document answers it.
    if (served.ends_with(".html")) {
      ASSERT_TRUE(policy);
      auto d = directives(*policy);
      // Puts the nonces from the policy into the stored document. The body can match only if it
      // carries the same nonces in the same order; script and style placeholders are filled from
      // their own directives.
      std::string expected = with_nonces(*stored, kScriptNoncePlaceholder, nonces_in(d["script-src"]));
      expected = with_nonces(expected, kStyleNoncePlaceholder, nonces_in(d["style-src"]));
      EXPECT_EQ(r.body, expected);
    } else {
      EXPECT_FALSE(policy);
      EXPECT_EQ(r.body, *stored);
    }
    // The type comes from the request, so ".." serving the root document still reads as text.
    EXPECT_EQ(header(r, "Content-Type"), c.content_type);
  }
}

// Computes a hash source with libsodium directly, so the expected value does not depend on the
// build step's own hashing function.
std::string sha256_source_of(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return "'sha256-" + base64::encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) +
         "'";
}

// Checks the full order of script-src for a document with inline scripts: 'self', one nonce per
// placeholder, the inline hashes, then the script file hashes.
TEST(ServeLocalAsset, RootDocumentCarriesNoncesAndHashes) {
  const AssetResponse r = serve("fwlocal://localhost/");
  const auto policy = header(r, "Content-Security-Policy");
  ASSERT_TRUE(policy);
  auto d = directives(*policy);
  const auto& script = d["script-src"];
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(script[0], "'self'");
  // The configured list already has 'self', and completing it must not add a second one.
  EXPECT_EQ(std::count(script.begin(), script.end(), "'self'"), 1);

  // The stored document has three script placeholders and one style placeholder.
  const auto nonces = nonces_in(script);
  ASSERT_EQ(nonces.size(), 3u);
  for (const auto& n : nonces) {
    EXPECT_TRUE(!n.empty() && n.size() <= 20 && n.find_first_not_of("0123456789") == std::string::npos) << n;
  }
  EXPECT_EQ(nonces_in(d["style-src"]).size(), 1u);
  EXPECT_EQ(r.body.find("__FERROWAY_"), std::string::npos);

  // After the nonces: the three inline hashes, then one hash per script file of the front end.
  std::size_t script_files = 0;
  // Counts the script files on disk, so the expected number follows the front end when files are
  // added or removed.
  for (const auto& f : std::filesystem::recursive_directory_iterator(FERROWAY_SOURCE_DIR "/dist")) {
    script_files += f.path().extension() == ".js";
  }
  // Skips 'self' and the nonces; everything after them has to be a hash.
  const std::vector<std::string> hashes(script.begin() + 1 + nonces.size(), script.end());
  // This also guarantees that the first three elements exist before the search below steps to
  // begin() + 3.
  ASSERT_EQ(hashes.size(), 3 + script_files);
  for (const auto& h : hashes) EXPECT_EQ(h.size(), 53u) << h;
  // The boot script shared by the entry documents, hashed here without the build step.
  EXPECT_NE(
      std::find(hashes.begin(), hashes.begin() + 3,
                sha256_source_of("window.__BOOT__ = window.__BOOT__ || { user: null, channel: 'stable' };")),
      hashes.begin() + 3);

  // The other directives come through as configured.
  EXPECT_EQ(d["object-src"], std::vector<std::string>{"'none'"});
  EXPECT_EQ(d["default-src"], (std::vector<std::string>{"'self'", "fwlocal:"}));
}

// Both requests lead to the same document, so the nonce lists have equal length and can be
// compared position by position. Reusing a nonce across loads would let a value seen once stay
// valid later.
TEST(ServeLocalAsset, EveryLoadDrawsNewNonces) {
  const auto first = directives(*header(serve("fwlocal://localhost/"), "Content-Security-Policy"));
  const auto second = directives(*header(serve("fwlocal://localhost/index.html"), "Content-Security-Policy"));
  const auto a = nonces_in(first.at("script-src"));
  const auto b = nonces_in(second.at("script-src"));
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NE(a[i], b[i]);
  // Within one load too, each placeholder has its own nonce.
  EXPECT_NE(a[0], a[1]);
}

TEST(ServeLocalAsset, DocumentWithoutInlineScriptsStillListsTheScriptFiles) {
  const AssetResponse r = serve("fwlocal://localhost/balvek.html");
  auto d = directives(*header(r, "Content-Security-Policy"));
  const auto& script = d["script-src"];
  EXPECT_TRUE(nonces_in(script).empty());
  EXPECT_EQ(script[0], "'self'");
  // One entry for 'self' and one for each script file hash. The script files are listed for every
  // document, whether or not it has inline scripts.
  EXPECT_EQ(script.size(), 1 + builtin_asset_bundle().script_hashes.size());
  // No style placeholder: "style-src" stays as configured.
  EXPECT_EQ(d["style-src"], directives(content_security_policy())["style-src"]);
}

// The bundle has neither the requested pages nor a root document, so the last fallback fails too
// and the status is 500. The message names the decoded path without its outer slashes and query,
// and an empty path is reported as "index.html".
TEST(ServeLocalAsset, MissingRootDocumentAnswersNotFound) {
  test_support::FixtureBundle fixture(std::vector<codegen::SourceFile>{{"/robots.txt", "User-agent: *\n"}});
  const struct {
    const char* request;
    const char* body;
  } cases[] = {
      {"fwlocal://localhost/missing/page/?q=1", "asset not found: missing/page"},
      {"fwlocal://localhost/", "asset not found: index.html"},
      {"https://elsewhere.example/a", "asset not found: index.html"},
      {"fwlocal://localhost/caf%C3%A9%FF", "asset not found: caf\xC3\xA9\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const auto r = serve_local_asset(fixture.bundle(), c.request, kStartUrl, content_security_policy());
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, c.body);
    // The complete list is compared, which fixes the header order and shows that an error answer
    // carries no policy. It still carries the origin grant, so the window can read the message.
    EXPECT_EQ(r.headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Access-Control-Allow-Origin", kWindowOrigin}, {"Content-Type", "text/plain"}}));
  }
}

TEST(ServeLocalAsset, DamagedEntryCountsAsAbsent) {
  // The two documents need different contents: identical files share their stored bytes, so
  // damaging one would damage the other as well.
  test_support::FixtureBundle fixture({{"/index.html", "<p>root</p>"}, {"/page.html", "<p>page</p>"}});
  fixture.damage("/page.html");
  EXPECT_FALSE(get_asset(fixture.bundle(), "/page.html"));
  // "/page" would normally find "/page.html". An entry that cannot be decoded is passed over like
  // a missing one, and the root document answers with status 200.
  auto r = serve_local_asset(fixture.bundle(), "fwlocal://localhost/page", kStartUrl, "");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<p>root</p>");

  // With the root document unreadable as well, nothing is left to serve. The message names the
  // path that was asked for, not the root document tried last.
  fixture.damage("/index.html");
  r = serve_local_asset(fixture.bundle(), "fwlocal://localhost/page", kStartUrl, "");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: page");
}

TEST(BuiltinBundle, ShipsTheFrontEndWithoutTheTestPages) {
  // Guards the negative check below: an empty bundle would pass that one by itself.
  EXPECT_TRUE(get_asset(builtin_asset_bundle(), "/index.html"));
  // The script-check document is a test probe: only the developer tool's test bundle has it.
  EXPECT_FALSE(get_asset(builtin_asset_bundle(), "/script-check.html"));
}

// The origin is scheme, host and port, with the host in lower case. A port is kept only if it is
// not the scheme's default, so ":443" disappears under https and ":8443" stays. URLs without such
// an origin, and text that is no URL, give nullopt.
TEST(AllowedOrigin, FollowsTheWindowStartUrlAndIsLeftOutWithoutOne) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://app.example.com/app", "https://app.example.com"},
      {"https://app.example.com:8443/app?panel=tavon", "https://app.example.com:8443"},
      {"https://app.example.com:443/app", "https://app.example.com"},
      {"https://APP.Example.com/", "https://app.example.com"},
      {"http://localhost:5173/", "http://localhost:5173"},
      {"about:blank", std::nullopt},
      {"data:text/html,x", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},  // no known window
  };
  for (const auto& [start, origin] : cases) EXPECT_EQ(allowed_origin(start), origin) << start;

  // An answer for no known window carries no grant at all; "null" would admit opaque origins.
  test_support::FixtureBundle fixture(std::vector<codegen::SourceFile>{{"/index.html", "<p>root</p>"}});
  // One request finds its file and the other falls back to the root document; the header must be
  // missing from both answers.
  for (const char* url : {"fwlocal://localhost/index.html", "fwlocal://localhost/missing.txt"}) {
    const auto r = serve_local_asset(fixture.bundle(), url, "", "");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), std::nullopt) << url;
  }
}

}  // namespace
}  // namespace ferroway::config
