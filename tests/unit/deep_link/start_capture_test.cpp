/*
 * Checks how a deep link given on the command line is captured at start, and how deep links are
 * answered and acted on afterwards. The first tests call the capture functions directly with
 * settings and an argument list. The fixture then builds an app around the deep-link service with
 * chosen arguments, so the same capture is seen through the get_current command and
 * current_deep_link. The later tests emit link events to the shell's listener, which needs the
 * main window to exist for its navigations, and call the registration commands with names they
 * must refuse.
 */
#include "integration/deep_link/start_capture.h"

#include <gtest/gtest.h>

#include "integration/deep_link/deep_link_service.h"
#include "integration/deep_link/deep_link_texts.h"
#include "shell/deep_link_handler.h"
#include "shell/main_window.h"
#include "unit/shortcut/fake_backend.h"

namespace ferroway::integration {
namespace {

using nlohmann::json;

// Here "desktop" is a single object; the list form of the same setting is tested further down.
const json kSettings = {{"desktop", {{"schemes", {"ferroway"}}}}};

TEST(StartCapture, RecordsExactlyOneLinkOfAConfiguredScheme) {
  struct Case {
    std::vector<std::string> arguments;
    const char* recorded;  // nullptr: nothing
  };
  const Case cases[] = {
      {{"ferroway", "ferroway://app/projects/7"}, "ferroway://app/projects/7"},
      {{"ferroway", "FERROWAY://app"}, "ferroway://app"},
      {{"ferroway", "ferroway://app", "--extra"}, nullptr},
      {{"ferroway"}, nullptr},
      {{}, nullptr},
      {{"ferroway", "https://app.balvek.com/app"}, nullptr},
      {{"ferroway", "ferroway-x://app"}, nullptr},
      {{"ferroway", "not a url"}, nullptr},
      {{"ferroway", ""}, nullptr},
  };
  for (const auto& c : cases) {
    const auto link = capture_start_link(kSettings, c.arguments);
    if (c.recorded) {
      EXPECT_EQ(link, std::optional<std::string>(c.recorded)) << c.arguments.size();
    } else {
      // The message falls back to an empty text because some cases have no second argument to
      // print.
      EXPECT_EQ(link, std::nullopt) << (c.arguments.size() > 1 ? c.arguments[1] : "");
    }
  }
  // Without a deep-link section nothing is captured.
  EXPECT_EQ(capture_start_link(std::nullopt, {"ferroway", "ferroway://app"}), std::nullopt);
}

TEST(StartCapture, SchemesComeFromOneEntryOrAList) {
  EXPECT_EQ(configured_schemes(kSettings), (std::vector<std::string>{"ferroway"}));
  // Schemes are collected across the entries in order, and the element 7, which is no object, is
  // skipped without spoiling the rest.
  const json list = {{"desktop", json::array({{{"schemes", {"a", "b"}}}, {{"schemes", {"c"}}}, 7})}};
  EXPECT_EQ(configured_schemes(list), (std::vector<std::string>{"a", "b", "c"}));
  // A scheme and a colon are enough; the link needs no slashes after it.
  EXPECT_EQ(capture_start_link(list, {"p", "c:thing"}), "c:thing");
  EXPECT_TRUE(configured_schemes(json::object()).empty());
  // "schemes" given as plain text instead of a list yields no scheme at all.
  EXPECT_TRUE(configured_schemes({{"desktop", {{"schemes", "ferroway"}}}}).empty());
}

class DeepLinkServiceTest : public ::testing::Test {
 protected:
  // The arguments stand in for the process's command line, so each test decides what the service
  // finds at start.
  std::unique_ptr<framework::App> build(std::vector<std::string> arguments) {
    DesktopOs os;
    os.arguments = std::move(arguments);
    return testing::build_app(desktop, {make_deep_link_service(config::build_shell_config(), os)});
  }
  // The leading star applies to the result of the whole call, so it unwraps the command's answer
  // and not the service pointer.
  json get_current(framework::App& app) {
    framework::CommandContext context;
    return *app.find_service(kDeepLinkServiceName)->commands.at("get_current")(json::object(), context);
  }
  std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>();
};

TEST_F(DeepLinkServiceTest, StartUpLinkIsRecordedAndGetCurrentAnswersIt) {
  auto app = build({"ferroway", "ferroway://app/projects/7"});
  ASSERT_TRUE(app);
  EXPECT_EQ(get_current(*app), json::array({"ferroway://app/projects/7"}));
  EXPECT_EQ(current_deep_link(*app)->get(), (std::vector<std::string>{"ferroway://app/projects/7"}));

  // Two links after the program name break the rule of exactly one, so neither is recorded.
  auto two = build({"ferroway", "ferroway://app/projects/7", "ferroway://app"});
  // A default json is null: the page gets null and not an empty array when there was no start
  // link.
  EXPECT_EQ(get_current(*two), json());
  EXPECT_FALSE(current_deep_link(*two)->get().has_value());
}

TEST_F(DeepLinkServiceTest, TheHandlerNavigatesInOrderAndIgnoresBadEvents) {
  auto app = build({"ferroway"});
  framework::WindowSettings main;
  main.label = shell::MAIN_WINDOW_LABEL;
  ASSERT_TRUE(app->create_window(main).ok());
  const shell::ShellUrls urls{"app.example.com", "https://app.example.com/app",
                              "https://app.example.com/app?panel=tavon"};
  ASSERT_TRUE(shell::listen_for_deep_links(*app, urls).ok());
  // Drops the requests made by the setup, since the next comparison is against the complete list.
  desktop->take_requests();

  app->events()->emit(deep_link_texts::kNewUrlEvent, json::array({"ferroway://app/1", "ferroway://billing"}));
  EXPECT_EQ(
      desktop->take_requests(),
      (std::vector<std::string>{"navigate main https://app.example.com/app/1", "show main", "unminimize main",
                                "focus main", "show main", "unminimize main", "focus main"}));

  // One bad element, an empty array, a payload that is text: nothing at all, not even focus.
  app->events()->emit(deep_link_texts::kNewUrlEvent, json::array({"ferroway://app/1", "nope"}));
  app->events()->emit(deep_link_texts::kNewUrlEvent, json::array());
  // json(text) makes a JSON string and does not parse it, so this payload only looks like an
  // array.
  app->events()->emit(deep_link_texts::kNewUrlEvent, json("[\"ferroway://app/1\"]"));
  EXPECT_TRUE(desktop->take_requests().empty());
}

TEST_F(DeepLinkServiceTest, RegistrationCommandsRefuseWhatIsNotASchemeName) {
  auto app = build({"ferroway"});
  framework::CommandContext context;
  auto& commands = app->find_service(kDeepLinkServiceName)->commands;
  // The names cover separators of both kinds, a leading digit, the empty name and a line break. On
  // Windows the name becomes part of a registry key path, where a backslash would lead to a
  // different key.
  for (const char* scheme : {"ferroway\\..\\evil", "x-scheme-handler/../a", "1abc", "", "a\nb"}) {
    for (const char* command : {"register", "unregister", "is_registered"}) {
      const auto result = commands.at(command)({{"protocol", scheme}}, context);
      ASSERT_FALSE(result.ok()) << command << " " << scheme;
      EXPECT_EQ(result.error().message, deep_link_texts::invalid_scheme(scheme));
    }
  }
  // An absent protocol is answered with the missing-key text, which differs from the one for a
  // malformed name.
  EXPECT_EQ(commands.at("register")(json::object(), context).error().message,
            "command register missing required key protocol");
}

}  // namespace
}  // namespace ferroway::integration
