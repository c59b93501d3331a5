// What the shell's handlers ask of the framework, seen at the Backend seam: the tray's menu handler,
// open_in_main_window and focus_main_window, and the identity the window is created with.
#include <gtest/gtest.h>

#include <set>

#include "config/shell_config.h"
#include "framework/app.h"
#include "shell/identity.h"
#include "shell/main_window.h"
#include "shell/tray.h"

namespace ferroway::testing {
namespace {

using framework::Backend;

// Records every request in order; the loop is "running" until told otherwise.
struct RecordingBackend : Backend {
  // Both vectors belong to the fixture: the App takes ownership of this backend, so a test reads
  // the requests through them and not through the App.
  std::vector<std::string>* calls;
  std::vector<framework::WindowSettings>* created;
  // Returned by exit(), which lets a test play a loop that has already ended.
  bool loop_alive = true;
  // Filled by create_window and read by has_window, so a label counts as an open window from its
  // creation on.
  std::set<std::string> windows;

  RecordingBackend(std::vector<std::string>* c, std::vector<framework::WindowSettings>* w)
      : calls(c), created(w) {}

  // Succeeds, unlike the requests that go through record(), and goes into created rather than
  // calls, because the tests compare whole settings here and not a line of text.
  Result<void> create_window(const framework::WindowSettings& s) override {
    windows.insert(s.label);
    created->push_back(s);
    return {};
  }
  bool has_window(const std::string& label) override { return windows.count(label) > 0; }
  Result<void> navigate(const std::string& label, const std::string& url) override {
    return record("navigate " + label + " " + url);
  }
  Result<void> show(const std::string& label) override { return record("show " + label); }
  Result<void> unminimize(const std::string& label) override { return record("unminimize " + label); }
  Result<void> focus(const std::string& label) override { return record("focus " + label); }
  Result<void> evaluate_script(const std::string& label, const std::string&) override {
    return record("evaluate " + label);
  }
  std::string current_url(const std::string&) override { return {}; }
  Result<void> create_tray(const framework::TraySettings&) override { return {}; }
  void register_local_scheme(const std::string&, framework::SchemeHandler) override {}
  void set_page_message_handler(std::function<void(framework::PageMessage, framework::PageReply)>) override {}
  // Runs the work at once, so whatever a handler posts is in calls by the time the handler
  // returns.
  void post(std::function<void()> work) override { work(); }
  int run(std::function<void()> on_ready) override {
    on_ready();
    return 0;
  }
  bool exit(int code) override {
    calls->push_back("exit " + std::to_string(code));
    return loop_alive;
  }

  // Notes the call before refusing it. A handler that gave up at the first error would leave just
  // "navigate main ..." where the tests expect the show, unminimize and focus lines too.
  Result<void> record(std::string call) {
    calls->push_back(std::move(call));
    // Failures of the window requests must not stop the ones after them.
    return Error{"refused"};
  }
};

const shell::ShellUrls kUrls{"localhost", "https://localhost/app", "https://localhost/app?panel=tavon"};
// The order matters, since the tests compare whole vectors: the same three calls in another order
// would fail.
const std::vector<std::string> kForward = {"show main", "unminimize main", "focus main"};

class ShellRequests : public ::testing::Test {
 protected:
  // The raw pointer is taken before the move, because afterwards the App is the owner; it stays
  // valid as long as app does.
  ShellRequests() {
    auto recorder = std::make_unique<RecordingBackend>(&calls, &created);
    backend = recorder.get();
    app = std::make_unique<framework::App>(config::ConfigBundle{}, std::move(recorder), 1);
  }
  // Clears calls after the creation so that a test sees just the requests of the handler it runs.
  void open_main_window() {
    ASSERT_TRUE(shell::create_main_window(*app, "identity();", kUrls.app_url));
    calls.clear();
  }

  // Declared before app and therefore destroyed after it, so the recorder's pointers stay valid
  // for the backend's whole life.
  std::vector<std::string> calls;
  std::vector<framework::WindowSettings> created;
  RecordingBackend* backend;
  std::unique_ptr<framework::App> app;
};

// Takes the list by value and appends to that copy: {"navigate main U"} becomes navigate, show,
// unminimize, focus.
std::vector<std::string> then_forward(std::vector<std::string> first) {
  first.insert(first.end(), kForward.begin(), kForward.end());
  return first;
}

TEST_F(ShellRequests, TrayMenuEventsByExactId) {
  open_main_window();
  const struct {
    const char* id;
    std::vector<std::string> expected;
  } cases[] = {
      {"open", then_forward({"navigate main https://localhost/app"})},
      {"tavon", then_forward({"navigate main https://localhost/app?panel=tavon"})},
      {"quit", {"exit 0"}},
      {"Open", {}},
      {"TAVON", {}},
      {"open ", {}},
      {"", {}},
      {"Cerrar", {}},
  };
  // The ids are compared exactly: another case, a trailing space, an empty id or the visible label
  // "Cerrar" in place of "quit" must leave calls empty.
  for (const auto& c : cases) {
    calls.clear();
    shell::on_tray_menu_event(*app, c.id, kUrls);
    EXPECT_EQ(calls, c.expected) << "id \"" << c.id << "\"";
  }
}

TEST_F(ShellRequests, QuitAfterTheLoopIsGoneLeavesTheEndToTheCleanWayOut) {
  // The program is already leaving through its one way out, which removes the tray icon and lets
  // the engine write its data: quitting must not cut that short.
  open_main_window();
  // exit() now answers false. The expected list below still holds a single "exit 0", so the
  // handler must neither repeat the request nor turn to another one.
  backend->loop_alive = false;
  calls.clear();
  shell::on_tray_menu_event(*app, "quit", kUrls);
  EXPECT_EQ(calls, std::vector<std::string>{"exit 0"});
}

TEST_F(ShellRequests, OpenInMainWindowNavigatesOnlyToAbsoluteUrlsButAlwaysComesForward) {
  open_main_window();
  const struct {
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"https://localhost/owner-portal/x", then_forward({"navigate main https://localhost/owner-portal/x"})},
      {"HTTPS://LOCALHOST/app",
       then_forward({"navigate main https://localhost/app"})},  // as the parser gives it
      {"/app/relative", kForward},
      {"not a url", kForward},
      {"", kForward},
  };
  // The upper-case URL shows what normalising does: scheme and host become lower case, while the
  // path "/app" is kept. Texts that do not parse as absolute URLs skip the navigate line but still
  // give the three of kForward.
  for (const auto& c : cases) {
    calls.clear();
    shell::open_in_main_window(*app, c.text);
    EXPECT_EQ(calls, c.expected) << "text \"" << c.text << "\"";
  }
  calls.clear();
  shell::focus_main_window(*app);
  EXPECT_EQ(calls, kForward);
}

// open_main_window is left out on purpose, so has_window("main") is false and even a valid URL
// must lead to no request.
TEST_F(ShellRequests, WithoutTheMainWindowNothingIsRequested) {
  shell::open_in_main_window(*app, "https://localhost/app");
  shell::focus_main_window(*app);
  shell::on_tray_menu_event(*app, "tavon", kUrls);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ShellRequests, TheMainWindowIsCreatedWithTheIdentityAndItsSettings) {
  open_main_window();
  ASSERT_EQ(created.size(), 1u);
  const auto& s = created[0];
  EXPECT_EQ(s.label, "main");
  EXPECT_EQ(s.title, "Ferroway");
  EXPECT_EQ(s.url, "https://localhost/app");
  EXPECT_EQ(std::tie(s.width, s.height, s.min_width, s.min_height), std::make_tuple(1280, 832, 960, 640));
  EXPECT_TRUE(s.resizable && s.decorated && s.centered && s.visible && s.focused);
  ASSERT_FALSE(s.init_scripts.empty());
  // Only the first place is fixed: the identity has to be there before other start scripts run,
  // and more scripts may follow it.
  EXPECT_EQ(s.init_scripts[0], "identity();");
}

TEST(Identity, ScriptCarriesTheBuiltInValuesAndThePackageVersion) {
  EXPECT_EQ(
      shell::identity_script(shell::builtin_container_identity()),
      "window.__BALVEK_CONTAINER__ = { product: \"Ferroway\", version: \"0.1.0\", channel: \"unsigned\" };");
  // Ties the identity's version to the shell configuration, so raising one without the other fails
  // here.
  EXPECT_EQ(shell::builtin_container_identity().version, config::build_shell_config().identity.version);
}

}  // namespace
}  // namespace ferroway::testing
