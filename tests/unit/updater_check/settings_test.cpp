// The updater's settings, the platform keys and the endpoint templates.

#include <gtest/gtest.h>

#include "integration/updater/check.h"
#include "integration/updater/packaging_kind.h"
#include "integration/updater/update_settings.h"
#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

using nlohmann::json;

// Header pairs as a page sends them: an array of [name, value] arrays.
nlohmann::json pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
  // Starting from an explicit array matters: an empty list stays [] instead of null, and a brace
  // list of two-element arrays led by strings would turn into a JSON object, which cannot hold the
  // same name twice.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : list) out.push_back(nlohmann::json::array({name, value}));
  return out;
}

TEST(UpdateSettings, ReadsEveryKeyAndAlias) {
  // The keys mix camel case and dashed spelling on purpose, and the unknown key must be passed
  // over without an error.
  const auto settings = read_update_settings(
      json{{"endpoints", {"https://u.example/desktop/{{target}}/{{current_version}}?a={{arch}}"}},
           {"pubkey", "KEY"},
           {"windows", {{"installMode", "quiet"}, {"installerArgs", {"/D=x", "-v"}}}},
           {"dangerous-accept-invalid-certs", true},
           {"dangerousAcceptInvalidHostnames", true},
           {"unknown", 1}});
  ASSERT_TRUE(settings.ok()) << settings.error().message;
  // Braces in the path are percent-encoded by parsing, those in the query are kept.
  EXPECT_EQ(settings->endpoints.at(0).href(),
            "https://u.example/desktop/%7B%7Btarget%7D%7D/%7B%7Bcurrent_version%7D%7D?a={{arch}}");
  EXPECT_EQ(settings->pubkey, "KEY");
  EXPECT_EQ(settings->windows.install_mode, InstallMode::quiet);
  EXPECT_EQ(settings->windows.installer_args, (std::vector<std::string>{"/D=x", "-v"}));
  // No key asked for plain transport, so this switch stays off while the two certificate switches
  // beside it are on: each is read on its own.
  EXPECT_FALSE(settings->transport.insecure_transport);
  EXPECT_TRUE(settings->transport.accept_invalid_certs);
  EXPECT_TRUE(settings->transport.accept_invalid_hostnames);

  // Only the key is required. Missing endpoints read as an empty list, not as an error, and a
  // missing windows section gives the passive mode.
  const auto defaults = read_update_settings(json{{"pubkey", "K"}});
  ASSERT_TRUE(defaults.ok());
  EXPECT_TRUE(defaults->endpoints.empty());
  EXPECT_EQ(defaults->windows.install_mode, InstallMode::passive);
}

TEST(UpdateSettings, Refusals) {
  const std::string insecure(texts::kInsecureEndpoint);
  struct Case {
    json section;
    std::string error;
  };
  // One bad address refuses the whole section, even after a good one, as the ftp case shows.
  // Giving both spellings of the transport switch is refused although their values agree, and the
  // error names the camel case form.
  const std::vector<Case> cases = {
      {{{"endpoints", {"http://u.example/x"}}, {"pubkey", "k"}}, insecure},
      {{{"endpoints", {"https://ok.example/", "ftp://u.example/x"}}, {"pubkey", "k"}}, insecure},
      {{{"endpoints", {"/relative"}}, {"pubkey", "k"}}, std::string(texts::kRelativeUrl)},
      {{{"endpoints", {"https://ok.example/"}}}, texts::missing_field("pubkey")},
      {{{"pubkey", "k"}, {"windows", {{"installMode", "loud"}}}},
       "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`"},
      {{{"pubkey", "k"},
        {"dangerousInsecureTransportProtocol", true},
        {"dangerous-insecure-transport-protocol", true}},
       texts::duplicate_field("dangerousInsecureTransportProtocol")},
      {{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", "yes"}},
       "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section.dump());
    const auto settings = read_update_settings(c.section);
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error().message, c.error);
  }
  // Either spelling of the switch admits plain http.
  for (const char* key : {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}) {
    // The same http address is refused in the first case above, so the switch alone makes the
    // difference here.
    EXPECT_TRUE(
        read_update_settings(json{{"endpoints", {"http://u.example/x"}}, {"pubkey", "k"}, {key, true}}).ok());
  }
}

TEST(PackagingKind, InstallerNamesAndPlatformKeys) {
  struct Case {
    const char* marker;
    const char* target;
    std::vector<std::string> candidates;
  };
  // The order of the candidates counts, since vectors compare element by element: the key with the
  // packaging suffix comes before the plain one. For dmg there is no suffixed key, so a single
  // candidate remains.
  const std::vector<Case> cases = {
      {"msi", "windows", {"windows-x86_64-msi", "windows-x86_64"}},
      {"nsis", "windows", {"windows-x86_64-nsis", "windows-x86_64"}},
      {"deb", "linux", {"linux-x86_64-deb", "linux-x86_64"}},
      {"appimage", "linux", {"linux-x86_64-appimage", "linux-x86_64"}},
      {"dmg", "linux", {"linux-x86_64"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    // The marker is the only input. The kind comes from it, the target from the kind, and the
    // candidates from both, so a wrong kind shows up in either check below.
    const auto kind = packaging_kind_from_marker(c.marker);
    EXPECT_EQ(update_target(kind), c.target);
    EXPECT_EQ(platform_candidates(update_target(kind), "x86_64", kind), c.candidates);
  }
  // This depends on how the test program is built: a build that reports another kind fails here.
  EXPECT_EQ(builtin_packaging_kind(), PackagingKind::msi);
}

TEST(EndpointTemplate, BothPlaceholderFormsAreFilled) {
  // Parsing leaves the path placeholders percent-encoded and the query ones in plain braces, so
  // one address with the version in both places exercises both forms.
  const auto settings = read_update_settings(json{
      {"endpoints",
       {"https://u.example/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}?v={{current_version}}"}},
      {"pubkey", "k"}});
  ASSERT_TRUE(settings.ok());
  const auto& endpoint = settings->endpoints.at(0);
  // The plus sign of the build part has to be escaped, because many servers read a bare plus in a
  // query as a space: 1.0.0+5 becomes 1.0.0%2B5 in the path and in the query.
  EXPECT_EQ(fill_endpoint(endpoint, *parse_semver("1.0.0+5"), "windows", "x86_64", PackagingKind::msi),
            "https://u.example/windows/x86_64/1.0.0%2B5/msi?v=1.0.0%2B5");
  // A pre-release version has nothing to escape and goes in as it is. The target is whatever text
  // the caller passes, and the kind without a name of its own is written as unknown.
  EXPECT_EQ(fill_endpoint(endpoint, *parse_semver("0.1.0-rc.1"), "win64", "x86_64", PackagingKind::other),
            "https://u.example/win64/x86_64/0.1.0-rc.1/unknown?v=0.1.0-rc.1");
}

TEST(CheckArgs, ReadsAndRefusesArguments) {
  const auto read = read_check_args(json{{"headers", pairs({{"A", "1"}, {"B", "2"}, {"a", "3"}})},
                                         {"timeout", 1500},
                                         {"proxy", "socks5h://127.0.0.1:1080"},
                                         {"target", "win64"},
                                         {"allowDowngrades", true}});
  ASSERT_TRUE(read.ok()) << read.error().message;
  const auto args = settle_check_args(*read);
  ASSERT_TRUE(args.ok()) << args.error().message;
  // Header names match without regard to case and the last value wins. The third pair replaces the
  // first in its place, spelling included, so a=3 comes before B=2.
  EXPECT_EQ(args->headers, (http::HeaderPairs{{"a", "3"}, {"B", "2"}}));
  EXPECT_EQ(args->timeout, std::chrono::milliseconds(1500));
  EXPECT_EQ(args->proxy, "socks5h://127.0.0.1:1080");
  EXPECT_EQ(args->target, "win64");
  EXPECT_TRUE(args->allow_downgrades);

  struct Case {
    json args;
    std::string error;
  };
  // The type errors carry the JSON library's own wording after the command's prefix, so a library
  // with other messages changes the expected text.
  const std::vector<Case> cases = {
      {{{"headers", pairs({{"", "v"}})}}, std::string(texts::kInvalidHeaderName)},
      {{{"headers", pairs({{"X:Y", "v"}})}}, std::string(texts::kInvalidHeaderName)},
      {{{"headers", pairs({{"X", "a\nb"}})}}, std::string(texts::kInvalidHeaderValue)},
      {{{"headers", pairs({{"X", "caf\xc3\xa9"}})}}, std::string(texts::kInvalidHeaderValue)},
      {{{"proxy", "not a url"}}, std::string(texts::kRelativeUrl)},
      {{{"timeout", "soon"}},
       "invalid args `timeout` for command `check`: [json.exception.type_error.302] type must be number, but "
       "is string"},
      {{{"allowDowngrades", 1}},
       "invalid args `allowDowngrades` for command `check`: "
       "[json.exception.type_error.302] type must be boolean, but is number"},
  };
  for (const auto& c : cases) {
    // Dumping throws on text that is not valid UTF-8, so a case with stray bytes would fail here
    // before it is read; the accented value above is valid UTF-8.
    SCOPED_TRACE(c.args.dump());
    auto read = read_check_args(c.args);
    // Either step may refuse, and the table does not say which. Settling runs only on arguments
    // that were read, since it needs their value.
    if (read.ok()) read = settle_check_args(*read);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, c.error);
  }
}

TEST(Check, NoEndpointsIsRefusedBeforeAnyRequest) {
  const auto settings = read_update_settings(json{{"pubkey", "k"}});
  ProgramInfo program{*parse_semver("0.1.0"), "Ferroway", PackagingKind::msi, {}};
  // The settings reader accepts an empty endpoint list, so the refusal has to come from the check
  // itself.
  const auto result = check_for_update(*settings, CheckArgs{}, program);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, texts::kNoEndpoints);
}

}  // namespace
}  // namespace ferroway::integration::updater
