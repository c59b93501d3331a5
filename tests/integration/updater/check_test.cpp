// The update check against a real update server on loopback: which endpoint answers, what the
// manifest says, and how the request reaches the server (headers, time-out, TLS, proxies).

#include <gtest/gtest.h>
#include <strings.h>

#include <chrono>

#include "framework/bridge/resource_table.h"
#include "integration/updater/check_command.h"
#include "integration/updater/download.h"
#include "integration/updater/update_server.h"
#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

using ferroway::testing::UpdateServer;
using nlohmann::json;
namespace fs = std::filesystem;

// Header pairs as a page sends them: an array of [name, value] arrays.
nlohmann::json pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
  // Explicit arrays are needed: nlohmann::json would turn a braced list of string pairs into an
  // object, which loses the order and the repeated names that the header tests depend on.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : list) out.push_back(nlohmann::json::array({name, value}));
  return out;
}

// The leading "v" is deliberate: the offer must show 0.2.0, while rawJson keeps v0.2.0.
constexpr const char* kFlat020 =
    R"({"version":"v0.2.0","url":"https://dl.example/p.msi","signature":"c2ln"})";

// The signature is derived from the URL, so two assets in one manifest differ in both fields.
json asset(const std::string& url) {
  return {{"url", url}, {"signature", "sig-" + url}};
}

class CheckTest : public ::testing::Test {
 protected:
  // Runs before the first test of the suite, since a proxy set in the environment would otherwise
  // carry the loopback requests elsewhere.
  static void SetUpTestSuite() { ferroway::testing::clear_proxy_environment(); }

  // The msi packaging decides the platform keys: windows-x86_64-msi is tried first, then
  // windows-x86_64.
  CheckTest() {
    program.version = *parse_semver("0.1.0");
    program.product_name = "Ferroway";
    program.packaging = PackagingKind::msi;
    program.args = {"--flag"};
  }

  // Settings whose endpoints are these paths on the server (plain http allowed).
  UpdateSettings settings_for(const std::vector<std::string>& paths, const UpdateServer& on) const {
    json section = {
        {"endpoints", json::array()}, {"pubkey", "key"}, {"dangerousInsecureTransportProtocol", true}};
    for (const auto& path : paths) section["endpoints"].push_back(on.url(path));
    return *read_update_settings(section);
  }

  // One check as the page runs it: the summary parsed, null, or the rejection text as a string.
  json check(const UpdateSettings& settings, const json& args = json::object()) {
    // The outcome has two layers: an error is a rejection, while a success without a value means
    // there is no update. The error has to be handled first, because reading the value of a failed
    // result is not allowed.
    auto summary = check_and_keep(settings, program, args, resources);
    if (!summary) return summary.error().message;
    if (!*summary) return nullptr;
    // The raw text is kept because json sorts its keys when parsing, so the key order can be
    // checked only here.
    last_text = **summary;
    return json::parse(**summary);
  }
  // Each call replaces the manifest on the server. The placeholders stand behind the file name, so
  // the logged path shows what they were filled with while the same manifest is served.
  json check_manifest(const std::string& manifest, const json& args = json::object()) {
    server.put("manifest.json", manifest);
    return check(settings_for({"/m/manifest.json/{{target}}/{{current_version}}"}, server), args);
  }
  // The summary carries just the id; the offer itself stays in resources. Call it after a check
  // that gave an object, because a null or an error text has no "rid".
  const UpdateOffer& offer(const json& summary) {
    return (*resources.get<OfferResource>(summary["rid"].get<framework::ResourceId>()))->offer;
  }

  // Lives for one test, so requests() adds up over all checks of that test; tests that count
  // requests take a difference or start from an empty log.
  UpdateServer server;
  ProgramInfo program;
  // Shared by the checks of one test. A fresh table gives the first offer the id 1, which the
  // exact text in the flat manifest test relies on.
  framework::ResourceTable resources;
  std::string last_text;
};

TEST_F(CheckTest, FlatManifestOffersTheNewerVersionInNormalForm) {
  const json summary = check_manifest(kFlat020);
  ASSERT_TRUE(summary.is_object()) << summary;
  EXPECT_EQ(summary["currentVersion"], "0.1.0");
  EXPECT_EQ(summary["version"], "0.2.0");
  EXPECT_EQ(summary["date"], nullptr);
  EXPECT_EQ(summary["body"], nullptr);
  // Compared with the manifest as served: the normal form of the version must not leak into
  // rawJson.
  EXPECT_EQ(summary["rawJson"], json::parse(kFlat020));
  // The page receives the keys in the documented order, the manifest as it was written.
  EXPECT_EQ(last_text,
            R"({"rid":1,"currentVersion":"0.1.0","version":"0.2.0","date":null,"body":null,)"
            R"("rawJson":{"version":"v0.2.0","url":"https://dl.example/p.msi","signature":"c2ln"}})");
  EXPECT_EQ(offer(summary).download_url, "https://dl.example/p.msi");
  EXPECT_EQ(offer(summary).signature, "c2ln");
  EXPECT_EQ(offer(summary).program_args, std::vector<std::string>{"--flag"});
  // The template was filled in: target, then the current version.
  ASSERT_EQ(server.requests().size(), 1u);
  // Without a target in the arguments, {{target}} becomes the plain "windows", with neither
  // architecture nor installer kind.
  EXPECT_EQ(server.requests()[0]["path"], "/m/manifest.json/windows/0.1.0");
}

TEST_F(CheckTest, ManifestCases) {
  struct Case {
    const char* name;
    json manifest;
    // Passed to the check as the page's arguments; an empty object means the defaults.
    json args;
    json expected;  // the chosen download URL, null for no update, or {"error": text}
  };
  const std::vector<Case> cases = {
      {"not newer",
       {{"version", "0.1.0"}, {"url", "https://a/"}, {"signature", "s"}},
       json::object(),
       nullptr},
      {"only the plain key",
       {{"version", "0.2.0"}, {"platforms", {{"windows-x86_64", asset("https://plain/")}}}},
       json::object(),
       "https://plain/"},
      {"installer key first",
       {{"version", "0.2.0"},
        {"platforms",
         {{"windows-x86_64", asset("https://plain/")}, {"windows-x86_64-msi", asset("https://msi/")}}}},
       json::object(),
       "https://msi/"},
      {"neither key",
       {{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", asset("https://l/")}}}},
       json::object(),
       {{"error", texts::platforms_missing({"windows-x86_64-msi", "windows-x86_64"})}}},
      {"target key only",
       {{"version", "0.2.0"},
        {"platforms", {{"win64", asset("https://w64/")}, {"win64-x86_64-msi", asset("https://no/")}}}},
       {{"target", "win64"}},
       "https://w64/"},
      {"target key missing",
       {{"version", "0.2.0"}, {"platforms", {{"windows-x86_64", asset("https://plain/")}}}},
       {{"target", "win64"}},
       {{"error", texts::platform_missing("win64")}}},
      {"top-level url ignored with platforms",
       {{"version", "0.2.0"},
        {"url", "https://top/"},
        {"signature", "s"},
        {"platforms", {{"windows-x86_64", asset("https://plain/")}}}},
       json::object(),
       "https://plain/"},
      {"missing signature",
       {{"version", "0.2.0"}, {"url", "https://a/"}},
       json::object(),
       {{"error", texts::kSignatureNotSet}}},
      {"missing url",
       {{"version", "0.2.0"}, {"signature", "s"}},
       json::object(),
       {{"error", texts::kUrlNotSet}}},
      {"downgrade refused",
       {{"version", "0.0.9"}, {"url", "https://old/"}, {"signature", "s"}},
       json::object(),
       nullptr},
      {"downgrade allowed",
       {{"version", "0.0.9"}, {"url", "https://old/"}, {"signature", "s"}},
       {{"allowDowngrades", true}},
       "https://old/"},
      {"same version is no downgrade",
       {{"version", "0.1.0"}, {"url", "https://old/"}, {"signature", "s"}},
       {{"allowDowngrades", true}},
       nullptr},
      {"name stands for version",
       {{"name", "v0.3.0"}, {"url", "https://n/"}, {"signature", "s"}},
       json::object(),
       "https://n/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same manifest.json, so the cases do not depend on their order.
    const json result = check_manifest(c.manifest.dump(), c.args);
    if (c.expected.is_null()) {
      EXPECT_EQ(result, nullptr);
    } else if (c.expected.is_object()) {
      // An error case wraps its text in an object, so that it cannot be mistaken for an expected
      // download URL, which is a plain string.
      EXPECT_EQ(result, c.expected["error"]);
    } else {
      // A rejection arrives as a string, and offer() could not look up a "rid" in it, so the case
      // stops here and prints the text.
      ASSERT_TRUE(result.is_object()) << result;
      EXPECT_EQ(offer(result).download_url, c.expected);
    }
  }
  // The target also replaced "windows" in the URL.
  bool asked_win64 = false;
  // Searches the whole log, because just the two cases with a target of their own produce this
  // path and neither is the last one.
  for (const auto& request : server.requests())
    asked_win64 |= request["path"] == "/m/manifest.json/win64/0.1.0";
  EXPECT_TRUE(asked_win64);
}

TEST_F(CheckTest, BadPublicationDateNamesTheParsersDescription) {
  const json result =
      check_manifest(R"({"version":"0.2.0","url":"https://a/","signature":"s","pub_date":"yesterday"})");
  ASSERT_TRUE(result.is_string());
  EXPECT_TRUE(result.get<std::string>().starts_with("invalid value for `pub_date`: ")) << result;
  // The prefix alone is not enough: some description from the date parser has to follow it.
  EXPECT_GT(result.get<std::string>().size(), std::string("invalid value for `pub_date`: ").size());
}

TEST_F(CheckTest, PublicationDateAndNotesReachTheSummary) {
  const json summary = check_manifest(
      R"({"version":"0.2.0","notes":"fixes","pub_date":"2024-03-01T10:00:00.500+00:00","url":"https://a/","signature":"s"})");
  // The output is normalised: the fraction .500 loses its trailing zeros and the offset +00:00 is
  // written as Z.
  EXPECT_EQ(summary["date"], "2024-03-01T10:00:00.5Z");
  EXPECT_EQ(summary["body"], "fixes");
}

TEST_F(CheckTest, EndpointOrder) {
  // Three kinds of answer: a usable manifest, one that parses but lacks its URL, and an empty
  // body. The last two take different paths, as an invalid manifest lets the next endpoint answer
  // and an empty body ends the check.
  server.put("good.json", kFlat020);
  server.put("bad.json", R"({"version":"0.2.0"})");
  server.put("empty.json", "");
  const std::string good = "/m/good.json";
  // Nothing is expected to listen on a port that was just found free, so the connection fails and
  // the server logs no request.
  const std::string unreachable = "http://127.0.0.1:" + std::to_string(ferroway::testing::free_port()) + "/x";
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;  // paths on the server, or full URLs
    json expected;                       // "offer", null, or the rejection text
    // Shows whether later endpoints were asked: "204 first" must stop at 1 although a good
    // endpoint follows. Redirects count too: 4 is the first request plus three followed ones, and
    // 11 is the first plus ten, after which the client gives up.
    size_t requests;                     // requests the server saw
  };
  const std::vector<Case> cases = {
      {"204 first ends with no update", {"/status/204", good}, nullptr, 1},
      {"404 and 500 are skipped silently", {"/status/404", "/status/500", good}, "offer", 3},
      {"404 and 500 everywhere", {"/status/404", "/status/500"}, texts::kNoRelease, 2},
      {"an empty body ends at once",
       {"/m/empty.json", good},
       "error decoding response body for url (" + server.url("/m/empty.json") + ")",
       1},
      {"an invalid manifest is passed over", {"/m/bad.json", good}, "offer", 2},
      {"the last invalid manifest is reported", {"/status/404", "/m/bad.json"}, texts::kUrlNotSet, 2},
      {"an unreachable server is passed over", {unreachable, good}, "offer", 1},
      {"an unreachable server is reported",
       {unreachable},
       "error sending request for url (" + unreachable + ")",
       0},
      {"redirects are followed", {"/redirect/2/m/good.json"}, "offer", 4},
      {"endless redirects end",
       {"/redirect/30/m/good.json"},
       "error following redirect for url (" + server.url("/redirect/30/m/good.json") + ")",
       11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by all cases, so each one is measured by the difference.
    const size_t before = server.requests().size();
    // This section spells the transport switch with hyphens, while settings_for uses camel case;
    // the reader has to accept both, or the plain http endpoints here would be refused.
    json section = {
        {"endpoints", json::array()}, {"pubkey", "k"}, {"dangerous-insecure-transport-protocol", true}};
    // A full URL is taken as it stands, which is how the unreachable address gets in; a path is
    // placed on the test server.
    for (const auto& e : c.endpoints)
      section["endpoints"].push_back(e.starts_with("http") ? e : server.url(e));
    const json result = check(*read_update_settings(section));
    if (c.expected == "offer") {
      // The good manifest is the same in each such case, so being an object is enough; the count
      // below tells how the check got there.
      EXPECT_TRUE(result.is_object()) << result;
    } else {
      EXPECT_EQ(result, c.expected);
    }
    EXPECT_EQ(server.requests().size() - before, c.requests);
  }
}

TEST_F(CheckTest, BuildMetadataIsPercentEncodedInTheUrl) {
  // A plus sign can be read as a space in a query, so it has to arrive as %2B in the path and in
  // the query alike. The program at 1.0.0 is newer than the offered 0.2.0, hence the null result:
  // this test is about the URL.
  program.version = *parse_semver("1.0.0+5");
  server.put("m.json", kFlat020);
  EXPECT_EQ(
      check(settings_for({"/m/m.json/{{current_version}}?v={{current_version}}&a={{arch}}&b={{bundle_type}}"},
                         server)),
      nullptr);
  // at(0) throws when nothing was sent, where an index would read past the end.
  EXPECT_EQ(server.requests().at(0)["path"], "/m/m.json/1.0.0%2B5?v=1.0.0%2B5&a=x86_64&b=msi");
}

TEST_F(CheckTest, RequestHeaders) {
  server.put("m.json", kFlat020);
  const auto settings = settings_for({"/m/m.json"}, server);
  // Collects every value of a name, ignoring case, so a header that was sent twice gives two
  // entries and fails the comparison with a single one.
  const auto header = [](const json& request, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& pair : request["headers"]) {
      if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) values.push_back(pair[1]);
    }
    return values;
  };
  // The page's pairs, a later one replacing an earlier one of the same name; Accept added.
  const json summary =
      check(settings, {{"headers", pairs({{"X-Trace", "1"}, {"x-trace", "2"}, {"X-Other", "o"}})}});
  ASSERT_TRUE(summary.is_object()) << summary;
  // A copy of the newest request, so later checks do not change what is examined here.
  const json first = server.requests().back();
  // X-Trace and x-trace are one header: "1" must be gone rather than sent along with "2".
  EXPECT_EQ(header(first, "x-trace"), std::vector<std::string>{"2"});
  EXPECT_EQ(header(first, "Accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(header(first, "User-Agent"), std::vector<std::string>{std::string(kUserAgent)});
  // The offer carries the page's pairs, not the check's own Accept.
  const http::HeaderPairs carried = {{"x-trace", "2"}, {"X-Other", "o"}};
  // The surviving pair has the later spelling and value but stands in the earlier one's place,
  // before X-Other. HeaderPairs keeps order, so this comparison fixes it.
  EXPECT_EQ(offer(summary).request.headers, carried);

  // The page's own Accept stands.
  (void)check(settings, {{"headers", pairs({{"accept", "text/plain"}})}});
  // The lower-case name has to be recognised as Accept; otherwise application/json would be added
  // and two values would show up.
  EXPECT_EQ(header(server.requests().back(), "Accept"), std::vector<std::string>{"text/plain"});

  // Invalid pairs are refused before anything is sent.
  const size_t sent = server.requests().size();
  // A space is not allowed in a header name.
  EXPECT_EQ(check(settings, {{"headers", pairs({{"bad name", "v"}})}}), texts::kInvalidHeaderName);
  // A line break in a value would end the header and start another one, so the whole value is
  // refused instead of being cut or escaped.
  EXPECT_EQ(check(settings, {{"headers", pairs({{"X-Ok", "line\r\nInjected: 1"}})}}),
            texts::kInvalidHeaderValue);
  // Together with the two texts above this shows that the pairs are checked before the request and
  // not by the server's answer.
  EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(CheckTest, TimeOutAppliesPerRequest) {
  server.put("m.json", kFlat020);
  const auto settings = settings_for({"/slow/30000/m.json"}, server);
  // A steady clock, since a change of the system time would spoil the measured wait.
  const auto start = std::chrono::steady_clock::now();
  const json result = check(settings, {{"timeout", 1500}});
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, "error sending request for url (" + server.url("/slow/30000/m.json") + ")");
  // The lower bound sits 100 ms under the 1500 ms limit to allow for timer rounding. The upper one
  // is generous for a slow machine, yet low enough to tell the time-out from an answer that was
  // waited for.
  EXPECT_GE(waited, std::chrono::milliseconds(1400));
  EXPECT_LT(waited, std::chrono::seconds(20));
}

TEST_F(CheckTest, OversizedManifestIsRefusedWithTheBodyText) {
  // One byte over the limit is the smallest body that must be refused. Its content does not
  // matter, because the text expected below is the one for a failed body and not the one for a
  // failed decoding.
  server.put("big.json", std::string(kMaxManifestBytes + 1, ' '));
  EXPECT_EQ(check(settings_for({"/file/big.json", "/m/none"}, server)),
            "request or response body error for url (" + server.url("/file/big.json") + ")");
  server.put("big.json", "");
}

TEST(CheckTls, CertificatesAreVerifiedUnlessASwitchSaysOtherwise) {
  ferroway::testing::clear_proxy_environment();
  ferroway::testing::TempDir dir;
  const auto certificate = ferroway::testing::make_certificate(dir.path, "localhost");
  UpdateServer server(&certificate);
  server.put("m.json", kFlat020);
  // No launch arguments are needed here: the TLS tests look at whether the manifest arrives, not
  // at the details of the offer.
  ProgramInfo program{*parse_semver("0.1.0"), "Ferroway", PackagingKind::msi, {}};
  framework::ResourceTable resources;
  // Uses localhost, the name the certificate was made for, so the first check can fail for lack of
  // trust but not because of the name.
  const std::string endpoint = "https://localhost:" + std::to_string(server.port()) + "/m/m.json";

  json section = {{"endpoints", {endpoint}}, {"pubkey", "k"}};
  auto refused = check_and_keep(*read_update_settings(section), program, json::object(), resources);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "error sending request for url (" + endpoint + ")");

  // The one change between the two checks, so the different outcome is due to this switch.
  section["dangerousAcceptInvalidCerts"] = true;
  auto admitted = check_and_keep(*read_update_settings(section), program, json::object(), resources);
  ASSERT_TRUE(admitted.ok()) << admitted.error().message;
  // A success could also mean "no update"; a value proves that the manifest was really read.
  EXPECT_TRUE(admitted->has_value());
}

TEST(CheckTls, ClientTrustsAnExtraAuthorityAndChecksTheName) {
  ferroway::testing::clear_proxy_environment();
  ferroway::testing::TempDir dir;
  const auto certificate = ferroway::testing::make_certificate(dir.path, "other.invalid");
  UpdateServer server(&certificate);
  server.put("m.json", kFlat020);
  // Gives either the body or the failure's description, so both outcomes can be compared as text.
  // The certificate is trusted in both calls, which leaves the host name as the only difference.
  const auto fetch = [&](bool any_hostname) {
    http::Request request;
    request.url = "https://localhost:" + std::to_string(server.port()) + "/m/m.json";
    // The server's own certificate serves as the extra authority, so no system store has to know
    // it.
    request.extra_ca_file = certificate.cert.string();
    request.accept_invalid_hostnames = any_hostname;
    std::string body;
    const auto outcome = http::get(request, {nullptr, [&](std::string_view chunk) {
                                               body.append(chunk);
                                               return true;
                                             }});
    return outcome.failure ? http::describe(*outcome.failure) : body;
  };
  // Trusted, but it names another host.
  EXPECT_TRUE(fetch(false).starts_with("error sending request for url (")) << fetch(false);
  // The whole body must arrive unchanged, and switching off the name check alone is enough for
  // that.
  EXPECT_EQ(fetch(true), kFlat020);
}

TEST(CheckProxy, ChecksGoThroughRealProxies) {
  // Matters twice here: the first checks name their proxies themselves, and a later one sets
  // HTTP_PROXY and must not meet leftovers from outside.
  ferroway::testing::clear_proxy_environment();
  UpdateServer server;
  server.put("m.json", kFlat020);
  ProgramInfo program{*parse_semver("0.1.0"), "Ferroway", PackagingKind::msi, {}};
  framework::ResourceTable resources;
  // The test server speaks plain http, so the transport switch is needed before a proxy comes into
  // play at all.
  const json section = {{"endpoints", {server.url("/m/m.json")}},
                        {"pubkey", "k"},
                        {"dangerousInsecureTransportProtocol", true}};
  const auto settings = *read_update_settings(section);

  ferroway::testing::ProxyProcess http_proxy("tinyproxy");
  auto through_http = check_and_keep(
      settings, program, {{"proxy", "http://127.0.0.1:" + std::to_string(http_proxy.port())}}, resources);
  ASSERT_TRUE(through_http.ok()) << through_http.error().message << "\n" << http_proxy.output();
  EXPECT_TRUE(through_http->has_value());
  // tinyproxy marks what it forwards.
  const auto forwarded = [&] {
    // Copied out of the log, so the loop below works on a value of its own.
    const json last = server.requests().back();
    for (const auto& pair : last["headers"]) {
      if (pair[0] == "Via") return true;
    }
    return false;
  };
  EXPECT_TRUE(forwarded()) << server.requests().back();

  ferroway::testing::ProxyProcess socks_proxy("microsocks");
  auto through_socks = check_and_keep(
      settings, program, {{"proxy", "socks5://127.0.0.1:" + std::to_string(socks_proxy.port())}}, resources);
  ASSERT_TRUE(through_socks.ok()) << through_socks.error().message;
  EXPECT_TRUE(through_socks->has_value());
  // SOCKS works below HTTP and adds no header, so the proof is the proxy's own output naming the
  // server's port. That output may come later than the response, hence the waiting.
  EXPECT_TRUE(ferroway::testing::eventually(
      [&] { return socks_proxy.output().find(std::to_string(server.port())) != std::string::npos; },
      std::chrono::seconds(10)))
      << socks_proxy.output();

  // The environment's proxy is used when the page names none.
  setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(http_proxy.port())).c_str(), 1);
  const size_t before = server.requests().size();
  auto through_env = check_and_keep(settings, program, json::object(), resources);
  // Removed before the assertions, because a failing ASSERT returns at once and would leave the
  // variable set for later tests.
  unsetenv("HTTP_PROXY");
  ASSERT_TRUE(through_env.ok()) << through_env.error().message;
  // Exactly one new request, so forwarded() looks at this check's request and not at an older one.
  ASSERT_EQ(server.requests().size(), before + 1);
  EXPECT_TRUE(forwarded());

  // A proxy nobody answers at: the request is not sent.
  const std::string dead = "socks5://127.0.0.1:" + std::to_string(ferroway::testing::free_port());
  auto refused = check_and_keep(settings, program, {{"proxy", dead}}, resources);
  ASSERT_FALSE(refused.ok());
  // The text names the endpoint, not the proxy that could not be reached.
  EXPECT_EQ(refused.error().message, "error sending request for url (" + server.url("/m/m.json") + ")");
  // An unknown proxy scheme cannot build a client; a proxy that is no URL has the URL text.
  auto unknown = check_and_keep(settings, program, {{"proxy", "ftp://127.0.0.1:1"}}, resources);
  EXPECT_EQ(unknown.error().message, "builder error");
  auto relative = check_and_keep(settings, program, {{"proxy", "/just/a/path"}}, resources);
  EXPECT_EQ(relative.error().message, texts::kRelativeUrl);
}

}  // namespace
}  // namespace ferroway::integration::updater

namespace ferroway::integration::updater {
namespace {

// The header values named name in a logged request.
std::vector<std::string> header_values(const json& request, const std::string& name) {
  // Gives an empty list for a header that was not sent, which is how the test below shows that a
  // header stayed behind.
  std::vector<std::string> values;
  for (const auto& pair : request["headers"]) {
    if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0) values.push_back(pair[1]);
  }
  return values;
}

// Without the insecure-transport switch nothing leaves https: a redirect to http and a cleartext
// download URL are refused before the cleartext server hears anything. The page's headers go only to
// the origin the request was made to.
TEST(CheckTls, RedirectsStayOnHttpsAndThePagesHeadersStayWithTheirOrigin) {
  ferroway::testing::clear_proxy_environment();
  ferroway::testing::TempDir dir;
  const auto certificate = ferroway::testing::make_certificate(dir.path, "localhost");
  // Two https servers share a certificate and host and differ in the port, and the third speaks
  // plain http. That separates a change of origin from a change of scheme.
  UpdateServer first(&certificate);
  UpdateServer other_port(&certificate);
  UpdateServer cleartext;
  // The same manifest everywhere, so a check gives an offer wherever its redirect ends.
  for (const UpdateServer* server : {&first, &other_port, &cleartext}) server->put("m.json", kFlat020);
  ProgramInfo program{*parse_semver("0.1.0"), "Ferroway", PackagingKind::msi, {}};
  framework::ResourceTable resources;
  const std::string origin = "https://localhost:" + std::to_string(first.port());
  // Sends X-Secret with every check and accepts the test certificate, so a refusal cannot come
  // from TLS trust. The transport switch is left out, not set to false, when insecure is false.
  const auto check = [&](const std::string& endpoint, bool insecure) -> json {
    json section = {{"endpoints", {endpoint}}, {"pubkey", "k"}, {"dangerousAcceptInvalidCerts", true}};
    if (insecure) section["dangerousInsecureTransportProtocol"] = true;
    auto summary = check_and_keep(*read_update_settings(section), program,
                                  json{{"headers", pairs({{"X-Secret", "s3"}})}}, resources);
    if (!summary) return summary.error().message;
    return summary->has_value() ? json::parse(**summary) : json(nullptr);
  };

  const std::string to_cleartext = origin + "/goto?" + cleartext.url("/m/m.json");
  // The error names the URL the check started from, not the redirect's target.
  EXPECT_EQ(check(to_cleartext, false), "error following redirect for url (" + to_cleartext + ")");
  // The error alone would not show when the redirect was stopped; the empty log shows that it was
  // not followed.
  EXPECT_TRUE(cleartext.requests().empty());
  EXPECT_TRUE(check(to_cleartext, true).is_object());
  // The refused check added nothing, so this single request belongs to the admitted one, and
  // back() has something to read.
  ASSERT_EQ(cleartext.requests().size(), 1u);
  // Even when cleartext is allowed, the page's header does not follow the redirect to another
  // origin.
  EXPECT_TRUE(header_values(cleartext.requests().back(), "X-Secret").empty());

  // Another port is another origin: the page's header stays behind, the product token goes along.
  const std::string to_other_port =
      origin + "/goto?https://localhost:" + std::to_string(other_port.port()) + "/m/m.json";
  EXPECT_TRUE(check(to_other_port, false).is_object());
  // The first server did receive the header, so its absence on the other port means it was dropped
  // on the way.
  EXPECT_EQ(header_values(first.requests().back(), "X-Secret"), std::vector<std::string>{"s3"});
  ASSERT_EQ(other_port.requests().size(), 1u);
  EXPECT_TRUE(header_values(other_port.requests().back(), "X-Secret").empty());
  EXPECT_EQ(header_values(other_port.requests().back(), "User-Agent"),
            std::vector<std::string>{std::string(kUserAgent)});
  // Within the origin the header is kept.
  EXPECT_TRUE(check(origin + "/redirect/1/m/m.json", false).is_object());
  // The newest request on this server is the redirect's target, not its start, so the header was
  // sent again after the redirect.
  EXPECT_EQ(header_values(first.requests().back(), "X-Secret"), std::vector<std::string>{"s3"});

  // A manifest naming a cleartext download URL: the download is refused unless cleartext is allowed.
  const std::string cleartext_package = cleartext.url("/file/m.json");
  first.put("plain.json", R"({"version":"0.2.0","url":")" + cleartext_package + R"(","signature":"c2ln"})");
  // The check itself passes although the package URL is cleartext: the manifest came over https,
  // and the package URL is judged when the download starts.
  const json offered = check(origin + "/m/plain.json", false);
  ASSERT_TRUE(offered.is_object()) << offered;
  // A copy, so the switch changed further down does not touch the offer kept in resources.
  UpdateOffer offer = (*resources.get<OfferResource>(offered["rid"].get<framework::ResourceId>()))->offer;
  // The redirect above already reached this server, so the refusal is measured against the current
  // count and not against zero.
  const size_t heard = cleartext.requests().size();
  const auto refused = download_package(offer, DownloadArgs{}, [](const std::string&) {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, texts::kInsecureDownloadUrl);
  EXPECT_EQ(cleartext.requests().size(), heard);
  // The very same offer is tried again with this one flag changed, so the refusal came from the
  // transport rule and not from the URL, the file or the arguments.
  offer.request.transport.insecure_transport = true;
  EXPECT_TRUE(download_package(offer, DownloadArgs{}, [](const std::string&) {}).ok());
}

}  // namespace
}  // namespace ferroway::integration::updater
