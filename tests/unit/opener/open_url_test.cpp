// The "opener" service against a recording ShellOpen: the scope test of "open_url" as a table (the
// built-in scope and scopes with deny entries and "app" rules), what is opened and how, and the
// path commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "config/permissions/permission_table.h"
#include "framework/bridge/acl.h"
#include "integration/opener/click_script.h"
#include "integration/opener/opener_service.h"
#include "integration/os/shell_open.h"

namespace ferroway::integration {
namespace {

using nlohmann::json;

// One request to the system, with equality by members so that whole lists of them can be compared.
struct Opened {
  std::string program;  // empty: the default handler
  std::string target;
  bool operator==(const Opened&) const = default;
};

// Stands in for the system's opener. It keeps the open requests and the reveal requests in
// separate lists, and failure affects only the first kind.
class RecordingShellOpen : public ShellOpen {
 public:
  Result<void> open(const std::string& target) override { return record({"", target}); }
  // The parameters are recorded as the target, so a test sees exactly what the chosen program
  // would be given.
  Result<void> open_with(const std::string& program, const std::string& parameters) override {
    return record({program, parameters});
  }
  Result<void> reveal(const std::vector<std::string>& paths) override {
    revealed.push_back(paths);
    return {};
  }
  Result<void> record(Opened what) {
    // Recorded before the outcome is decided, so a request that fails is still visible to the
    // test.
    opened.push_back(std::move(what));
    return failure ? Result<void>(Error{*failure}) : Result<void>();
  }
  std::vector<Opened> opened;
  std::vector<std::vector<std::string>> revealed;
  std::optional<std::string> failure;
};

// The scope the built-in table hands "open_url" for a local page of the window "main".
framework::CommandScope builtin_scope() {
  // Goes through the same table check that the bridge tests use, so the scope is the configured
  // one and not a copy that could drift from it.
  auto check = framework::bridge::permission_table_check(config::builtin_permission_table());
  auto scope = check("plugin:opener|open_url", {"main", "main", "fwlocal://localhost/index.html"});
  // An ASSERT cannot be used in a function that returns a value, so a refusal is noted here and an
  // empty scope is returned, instead of dereferencing an error.
  EXPECT_TRUE(scope.ok());
  return scope.ok() ? *scope : framework::CommandScope{};
}

class Opener : public ::testing::Test {
 protected:
  // The shell member is initialized before this body runs, so the service is built around the
  // recorder the tests inspect.
  Opener() {
    DesktopOs os;
    os.shell_open = shell;
    service = make_opener_service(config::ShellConfig{}, os);
  }

  // The scope is handed over in the context, where the bridge would put it after its permission
  // check. Each test can therefore set the rules directly.
  framework::CommandResult call(const std::string& command, const json& args, framework::CommandScope scope) {
    framework::CommandContext context;
    context.scope = std::move(scope);
    return service.commands.at(command)(args, context);
  }
  // "allowed", or the refusal text.
  std::string open_url(const json& args, const framework::CommandScope& scope) {
    // Takes the arguments whole and not just a URL, so that missing and mistyped ones can be
    // tested in the same tables.
    auto result = call("open_url", args, scope);
    return result.ok() ? "allowed" : result.error().message;
  }

  std::shared_ptr<RecordingShellOpen> shell = std::make_shared<RecordingShellOpen>();
  framework::Service service;
};

TEST_F(Opener, HasItsThreeCommandsAndTheClickScript) {
  std::vector<std::string> names;
  for (const auto& [name, fn] : service.commands) names.push_back(name);
  // Listed in the order the command table yields them, which is alphabetical here.
  EXPECT_EQ(names, (std::vector<std::string>{"open_path", "open_url", "reveal_item_in_dir"}));
  ASSERT_EQ(service.page_scripts.size(), 1u);
  EXPECT_EQ(service.page_scripts[0], kExternalLinkClickScript);
}

TEST_F(Opener, TheBuiltInScopeAdmitsTheFourSchemesWrittenInLowerCaseAndNoProgram) {
  const auto scope = builtin_scope();
  // One entry for each of https, http, mailto and tel, the schemes allowed in the table below.
  ASSERT_EQ(scope.allow.size(), 4u);
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"url", "https://example.com/a b?q=\"x\";y"}}, "allowed"},
      {{{"url", "http://localhost:8080/"}}, "allowed"},
      {{{"url", "mailto:someone@example.com"}}, "allowed"},
      {{{"url", "tel:+34 600 000 000"}}, "allowed"},
      {{{"url", "https://"}}, "allowed"},
      // The text is tested as sent, never parsed first.
      {{{"url", "HTTPS://example.com/"}}, "Not allowed to open url HTTPS://example.com/"},
      {{{"url", "Mailto:a@b"}}, "Not allowed to open url Mailto:a@b"},
      {{{"url", " https://example.com/"}}, "Not allowed to open url  https://example.com/"},
      {{{"url", "ftp://example.com/"}}, "Not allowed to open url ftp://example.com/"},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {{{"url", "ferroway://open"}}, "Not allowed to open url ferroway://open"},
      {{{"url", ""}}, "Not allowed to open url "},
      // Its entries name no program, so any "with" is refused, the in-app browser too.
      {{{"url", "https://example.com/"}, {"with", "firefox"}},
       "Not allowed to open url https://example.com/ with firefox"},
      {{{"url", "https://example.com/"}, {"with", "inAppBrowser"}},
       "Not allowed to open url https://example.com/ with inAppBrowser"},
      {{{"url", "https://example.com/"}, {"with", nullptr}}, "allowed"},
      // The bridge's texts for the arguments.
      {json::object(), "command open_url missing required key url"},
      {{{"url", 5}},
       "invalid args `url` for command `open_url`: [json.exception.type_error.302] type must be "
       "string, but is number"},
      {{{"url", "https://a/"}, {"with", true}},
       "invalid args `with` for command `open_url`: [json.exception.type_error.302] type must be string, but "
       "is boolean"},
  };
  // All cases share one recorder, so the list compared next follows the order of the allowed rows.
  for (const auto& [args, outcome] : cases) EXPECT_EQ(open_url(args, scope), outcome) << args;
  // Only what was allowed reached the system, unchanged and with the default handler.
  EXPECT_EQ(shell->opened, (std::vector<Opened>{{"", "https://example.com/a b?q=\"x\";y"},
                                                {"", "http://localhost:8080/"},
                                                {"", "mailto:someone@example.com"},
                                                {"", "tel:+34 600 000 000"},
                                                {"", "https://"},
                                                {"", "https://example.com/"}}));
}

TEST_F(Opener, DenyEntriesWinAndAppRulesChooseThePrograms) {
  framework::CommandScope scope;
  // "app" decides which calls an entry covers. True covers calls with or without a program; a name
  // covers that program alone, in exact case, and not the default handler; false covers none of
  // the calls tried here. An entry without "app" covers calls that name no program. In the last
  // pattern [a-c] and ? stand for one character each, so b1 matches and d1 does not.
  scope.allow = {{{"url", "https://*"}, {"app", true}},
                 {{"url", "mailto:*"}, {"app", "thunderbird"}},
                 {{"url", "tel:*"}, {"app", false}},
                 {{"path", "https://*"}},  // a path entry never matches a URL
                 {{"url", "http://[a-c]?.example/*"}}};
  // The first entry has "app" set to true and so also stops calls that name a program, unlike the
  // second.
  scope.deny = {{{"url", "https://*.evil.example/*"}, {"app", true}}, {{"url", "https://deny.example/*"}}};
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"url", "https://ok.example/"}}, "allowed"},
      {{{"url", "https://ok.example/"}, {"with", "firefox"}}, "allowed"},
      {{{"url", "https://ok.example/"}, {"with", "inAppBrowser"}}, "allowed"},
      {{{"url", "https://x.evil.example/"}}, "Not allowed to open url https://x.evil.example/"},
      {{{"url", "https://x.evil.example/"}, {"with", "firefox"}},
       "Not allowed to open url https://x.evil.example/ with firefox"},
      // A deny entry without "app" matches only calls without a program.
      {{{"url", "https://deny.example/a"}}, "Not allowed to open url https://deny.example/a"},
      {{{"url", "https://deny.example/a"}, {"with", "firefox"}}, "allowed"},
      {{{"url", "mailto:a@b"}, {"with", "thunderbird"}}, "allowed"},
      {{{"url", "mailto:a@b"}, {"with", "Thunderbird"}},
       "Not allowed to open url mailto:a@b with Thunderbird"},
      {{{"url", "mailto:a@b"}}, "Not allowed to open url mailto:a@b"},
      {{{"url", "tel:1"}}, "Not allowed to open url tel:1"},
      {{{"url", "http://b1.example/x"}}, "allowed"},
      {{{"url", "http://d1.example/x"}}, "Not allowed to open url http://d1.example/x"},
  };
  for (const auto& [args, outcome] : cases) EXPECT_EQ(open_url(args, scope), outcome) << args;
  // The third entry comes from the call with "inAppBrowser". It passes the scope as a program
  // name, but is opened with the default handler and not as a program.
  EXPECT_EQ(shell->opened, (std::vector<Opened>{{"", "https://ok.example/"},
                                                {"firefox", "https://ok.example/"},
                                                {"", "https://ok.example/"},
                                                {"firefox", "https://deny.example/a"},
                                                {"thunderbird", "mailto:a@b"},
                                                {"", "http://b1.example/x"}}));
}

TEST_F(Opener, RefusesControlCharactersBeforeTheScopeTest) {
  // The system would stop at the NUL and open https://x.evil.example, which the deny entry is there
  // to keep out; the whole text escapes that entry only because of what follows the NUL.
  framework::CommandScope scope;
  // This entry would admit the ok.example URLs with or without a program, so their refusal can
  // come from the character test alone.
  scope.allow = {{{"url", "https://*"}, {"app", true}}};
  scope.deny = {{{"url", "https://*.evil.example/*"}, {"app", true}}};
  // The first two need an explicit length, since building a string from a literal would stop at
  // the NUL: 22 characters of URL, the NUL and the slash make 24. The others cover the ends of the
  // control range, 01 and 1F, then tab, line break, 7F and a control that takes two bytes in
  // UTF-8.
  const std::vector<std::string> urls = {
      std::string("https://x.evil.example\0/", 24),
      std::string("https://ok.example/\0", 20),
      "https://ok.example/\x01",
      "https://ok.example/a\tb",
      "https://ok.example/a\nb",
      "https://ok.example/\x1f",
      "https://ok.example/\x7f",
      "https://ok.example/\xc2\x85",  // U+0085, a C1 control
  };
  for (const auto& url : urls) {
    // The refusal repeats the URL with its control character intact. For the failure message
    // json(url) prints it quoted, with a NUL or line break escaped so that it can be read.
    EXPECT_EQ(open_url({{"url", url}}, scope), "Not allowed to open url " + url) << json(url);
    EXPECT_EQ(open_url({{"url", url}, {"with", "firefox"}}, scope),
              "Not allowed to open url " + url + " with firefox")
        << json(url);
  }
  EXPECT_TRUE(shell->opened.empty());
  // Text beyond ASCII that is no control still opens.
  EXPECT_EQ(open_url({{"url", "https://ok.example/\xc2\xa0\xc3\xa9"}}, scope), "allowed");
}

TEST_F(Opener, AnswersTheSystemsTextWhenOpeningFails) {
  // The URL is one the built-in scope allows, so the call gets as far as the system before it
  // fails.
  shell->failure = "Failed to find default application for content type ‘x-scheme-handler/https’";
  auto result = call("open_url", {{"url", "https://example.com/"}}, builtin_scope());
  ASSERT_FALSE(result.ok());
  // The text is passed on unchanged, with no "Not allowed" wording, so a page can tell a failed
  // opening from a refusal.
  EXPECT_EQ(result.error().message, *shell->failure);
}

// Adds a real folder on disk, because the path commands look at the file system and not just at
// the text.
class OpenerPaths : public Opener {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder = std::filesystem::temp_directory_path() / ("ferroway-opener-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "docs");
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // test uses it.
    std::ofstream(folder / "docs" / "a.txt") << "a";
    std::ofstream(folder / "secret.txt") << "s";
    // This has to come after the folder exists. The temporary directory may itself be reached
    // through a link, and the resolved paths would then not match a pattern built from the
    // unresolved one.
    folder = std::filesystem::canonical(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // Joining does not normalize, so "docs/../secret.txt" reaches the command with its dots still in
  // it.
  std::string at(const std::string& relative) const { return (folder / relative).string(); }
  std::filesystem::path folder;
};

TEST_F(OpenerPaths, OpenPathTestsTheResolvedPathAgainstThePathScope) {
  framework::CommandScope scope;
  // The second entry admits any URL but has no "path", so it must not help a path through. The
  // first names no program and thus covers just the default handler.
  scope.allow = {{{"path", folder.string() + "/docs/*"}}, {{"url", "*"}}};
  const auto outcome = [&](const json& args) {
    auto result = call("open_path", args, scope);
    return result.ok() ? "allowed" : result.error().message;
  };
  EXPECT_EQ(outcome({{"path", at("docs/a.txt")}}), "allowed");
  // Spelling a way out of the folder does not get past the pattern.
  EXPECT_EQ(outcome({{"path", at("docs/../secret.txt")}}),
            "Not allowed to open path " + at("docs/../secret.txt"));
  // The link lies inside the allowed folder, but its target does not, so a test of the path as
  // written would let it pass.
  std::filesystem::create_symlink(folder / "secret.txt", folder / "docs" / "link.txt");
  // The text names the path the page sent and does not reveal where the link leads.
  EXPECT_EQ(outcome({{"path", at("docs/link.txt")}}), "Not allowed to open path " + at("docs/link.txt"));
  // The same file was allowed above; it is the program that no entry covers.
  EXPECT_EQ(outcome({{"path", at("docs/a.txt")}, {"with", "gedit"}}),
            "Not allowed to open path " + at("docs/a.txt") + " with gedit");
  EXPECT_EQ(outcome(json::object()), "command open_path missing required key path");
  // Of all the calls so far just the first one reached the system.
  EXPECT_EQ(shell->opened, (std::vector<Opened>{{"", at("docs/a.txt")}}));
  // Under the built-in scope nothing is a path entry.
  EXPECT_FALSE(call("open_path", {{"path", at("docs/a.txt")}}, builtin_scope()).ok());
}

TEST_F(OpenerPaths, RevealRequiresEveryPathToExist) {
  // The scope is empty and the call still succeeds, so revealing depends on the paths existing and
  // not on a scope entry. A folder is accepted as well as a file.
  auto shown = call("reveal_item_in_dir", {{"paths", {at("docs/a.txt"), at("docs")}}}, {});
  ASSERT_TRUE(shown.ok()) << shown.error().message;
  EXPECT_TRUE(shown->is_null());
  ASSERT_EQ(shell->revealed.size(), 1u);
  // Both paths arrive in a single request and in the order given.
  EXPECT_EQ(shell->revealed[0], (std::vector<std::string>{at("docs/a.txt"), at("docs")}));

  // One missing path refuses the whole call, even when the one before it exists. An empty text
  // counts as a path that does not exist.
  for (const json& paths : {json{at("docs/a.txt"), at("nope.txt")}, json{""}}) {
    auto refused = call("reveal_item_in_dir", {{"paths", paths}}, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "path doesn't exist");
  }
  // Still the one request from the start, so the existing path in the mixed list was not revealed
  // on its own.
  EXPECT_EQ(shell->revealed.size(), 1u);
  // A single path as plain text is refused as the wrong type and is not taken for a list of one,
  // although the folder exists.
  auto wrong = call("reveal_item_in_dir", {{"paths", at("docs")}}, {});
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message,
            "invalid args `paths` for command `reveal_item_in_dir`: type must be array, but is string");
}

}  // namespace
}  // namespace ferroway::integration
