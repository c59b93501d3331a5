/*
 * Drives the global shortcut service inside an App whose backend is the fake desktop, both through
 * its C++ interface and through its page commands. A successful registration leaves a handler in
 * the desktop's grabbed table; pressing that id runs it, and it ends in a C++ callback or in a
 * message that the page link passes to the fake host. The thread running the test plays the main
 * thread, so work posted by a worker stays queued until the test calls run_posted.
 */
#include "integration/global_shortcut/global_shortcut_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/bridge/page_link.h"
#include "integration/global_shortcut/shortcut_texts.h"
#include "shell/command_palette_shortcut.h"
#include "shell/main_window.h"
#include "unit/bridge/fake_host.h"
#include "unit/shortcut/fake_backend.h"

namespace ferroway::integration {
namespace {

using framework::HotKeyState;
using nlohmann::json;

class GlobalShortcutServiceTest : public ::testing::Test {
 protected:
  // The members below are initialised before this body runs, so desktop already exists when the
  // App is built around it. The shortcuts handle comes from the finished App and therefore has to
  // be fetched second.
  GlobalShortcutServiceTest() {
    app = testing::build_app(desktop,
                             {make_global_shortcut_service(config::build_shell_config(), DesktopOs{})});
    shortcuts = global_shortcuts(*app);
  }

  // Calls a page command of the service as the bridge would, from a page with a channel.
  framework::CommandResult call(const std::string& command, const json& args) {
    // The handler is taken straight from the service's command table, so no permission check comes
    // before it. The context carries what a handler may need: the App and the page whose channel
    // receives events. An unknown command name makes at() throw.
    framework::CommandContext context;
    context.app = app.get();
    context.page = page;
    auto& commands = app->find_service(kGlobalShortcutServiceName)->commands;
    return commands.at(command)(args, context);
  }
  // Registers from a worker thread while this thread serves as the main thread until it is done.
  Result<void> register_from_a_worker(const Shortcut& shortcut) {
    // Starts as an error because a default Result<void> means success; an outcome that was never
    // written must not pass.
    Result<void> outcome = Error{"not run"};
    std::atomic<bool> done{false};
    std::thread worker([&] {
      outcome = shortcuts->register_shortcut(shortcut, nullptr);
      done = true;
    });
    // The worker's registration waits for work it has posted to the main thread. Joining it right
    // away would leave nobody to run that work, and the registration would time out, so this loop
    // keeps emptying the queue until done is set. The short sleep keeps it from spinning.
    while (!done) {
      desktop->run_posted();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    return outcome;
  }
  std::vector<json> channel_messages() {
    std::vector<json> messages;
    // take_sent also empties the host's record, so a second call returns only messages sent since
    // the first.
    for (const auto& sent : host->take_sent()) messages.push_back(json::parse(sent.message));
    return messages;
  }

  std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>();
  std::shared_ptr<framework::bridge::testing::FakeHost> host =
      std::make_shared<framework::bridge::testing::FakeHost>();
  // Built from host, which therefore has to be declared above it.
  std::shared_ptr<framework::bridge::PageLink> page =
      std::make_shared<framework::bridge::PageLink>(framework::bridge::PageAddress{"main", "main", 1}, host);
  std::unique_ptr<framework::App> app;
  std::shared_ptr<GlobalShortcuts> shortcuts;
};

TEST_F(GlobalShortcutServiceTest, EntersAShortcutOnlyOnceTheDesktopAcceptedIt) {
  const Shortcut palette = command_palette_combination();
  // Makes the fake refuse the grab with its "held by another client" flag set. The service then
  // answers with its own text naming the combination, and the fake's "BadAccess" does not appear
  // in it.
  desktop->held_elsewhere.insert(palette.id());
  const auto refused = shortcuts->register_shortcut(palette, [](const ShortcutEvent&) {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "HotKey already registered: Control+K (key KeyK, hot-key number 131147)");
  EXPECT_FALSE(shortcuts->is_registered(palette));

  // Any other refusal is the system's text.
  const auto other =
      shortcuts->register_shortcut(*parse_shortcut("Control+F24"), [](const ShortcutEvent&) {});
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().message, "the system said no");

  // The same combination now has to succeed, which shows that the refused attempt left no entry
  // behind to block it.
  desktop->held_elsewhere.clear();
  std::vector<HotKeyState> seen;
  ASSERT_TRUE(shortcuts
                  ->register_shortcut(palette,
                                      [&](const ShortcutEvent& e) {
                                        EXPECT_EQ(e.id, palette.id());
                                        EXPECT_EQ(e.shortcut, palette);
                                        seen.push_back(e.state);
                                      })
                  .ok());
  EXPECT_TRUE(shortcuts->is_registered(palette));
  // The table holds it: a second registration of the same combination is refused the same way.
  EXPECT_EQ(shortcuts->register_shortcut(palette, [](const ShortcutEvent&) {}).error().message,
            shortcut_texts::already_registered(palette.description()));

  // Press and release both reach the handler, in order; the service does not filter by state. A
  // handler that wants presses only has to check the state itself.
  desktop->press(palette.id(), HotKeyState::pressed);
  desktop->press(palette.id(), HotKeyState::released);
  EXPECT_EQ(seen, (std::vector<HotKeyState>{HotKeyState::pressed, HotKeyState::released}));
}

TEST_F(GlobalShortcutServiceTest, RegistrationFromAWorkerWaitsForTheMainThread) {
  // The grab happens only when the main thread runs what the worker posted.
  EXPECT_TRUE(register_from_a_worker(command_palette_combination()).ok());
  EXPECT_TRUE(shortcuts->is_registered(command_palette_combination()));
}

TEST_F(GlobalShortcutServiceTest, RegistrationThatOutlivesItsWaitIsWithdrawn) {
  // Short enough that the worker gives up quickly, as nobody runs the posted work during this
  // wait.
  shortcuts->set_main_thread_wait(std::chrono::milliseconds(20));
  const Shortcut palette = command_palette_combination();
  // The main thread is busy until the worker has given up.
  Result<void> outcome;
  // Joining before run_posted is the point of the test: the worker has already returned with its
  // error while its work still sits in the queue. The default outcome is success, so the failure
  // below can only come from the call.
  std::thread([&] { outcome = shortcuts->register_shortcut(palette, nullptr); }).join();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, shortcut_texts::main_thread_timed_out());
  // When the main thread gets to it, the caller has heard "failed": nothing is grabbed or entered.
  desktop->run_posted();
  EXPECT_FALSE(shortcuts->is_registered(palette));
  // Checked besides the service's own table, since a grab left on the desktop would keep the
  // combination taken although the service does not list it.
  EXPECT_EQ(desktop->grabbed.count(palette.id()), 0u);

  // A registration taken up in time is unaffected.
  shortcuts->set_main_thread_wait(std::chrono::minutes(1));
  // The wait was raised to a minute first, so that a slow machine cannot make this registration
  // time out as well.
  EXPECT_TRUE(register_from_a_worker(palette).ok());
  EXPECT_TRUE(shortcuts->is_registered(palette));
}

TEST_F(GlobalShortcutServiceTest, PageCommandsRegisterAndReportOverTheChannel) {
  // The number at the end of the handler text is the channel: 7 here comes back as "ch" in each
  // message below.
  const json args = {{"shortcuts", {"ctrl+shift+f5", "Alt+1"}}, {"handler", "__fw_channel__:7"}};
  ASSERT_TRUE(call("register", args).ok());
  // The lookup goes by combination and not by spelling, so the canonical text finds what was
  // registered as ctrl+shift+f5, while the same key without Shift is a different entry.
  EXPECT_EQ(*call("is_registered", {{"shortcut", "Control+Shift+F5"}}), json(true));
  EXPECT_EQ(*call("is_registered", {{"shortcut", "Control+F5"}}), json(false));

  const std::uint32_t id = parse_shortcut("Control+Shift+F5")->id();
  desktop->press(id, HotKeyState::pressed);
  desktop->press(id, HotKeyState::released);
  const auto sent = channel_messages();
  ASSERT_EQ(sent.size(), 2u);
  // "i" numbers the channel's messages from 0, so the release below carries 1. The "shortcut"
  // field repeats the text the page registered with, not the canonical form, so a page can match
  // it against its own string.
  EXPECT_EQ(sent[0], (json{{"ch", 7},
                           {"i", 0},
                           {"data", {{"shortcut", "ctrl+shift+f5"}, {"id", id}, {"state", "Pressed"}}}}));
  EXPECT_EQ(sent[1], (json{{"ch", 7},
                           {"i", 1},
                           {"data", {{"shortcut", "ctrl+shift+f5"}, {"id", id}, {"state", "Released"}}}}));

  // Unregistering also accepts another spelling of the same combination, and it leaves Alt+1 in
  // place until unregister_all removes that too.
  ASSERT_TRUE(call("unregister", {{"shortcuts", {"Control+Shift+F5"}}}).ok());
  EXPECT_EQ(*call("is_registered", {{"shortcut", "Control+Shift+F5"}}), json(false));
  EXPECT_EQ(*call("is_registered", {{"shortcut", "Alt+1"}}), json(true));
  ASSERT_TRUE(call("unregister_all", json::object()).ok());
  EXPECT_EQ(*call("is_registered", {{"shortcut", "Alt+1"}}), json(false));
  EXPECT_TRUE(desktop->grabbed.empty());
}

TEST_F(GlobalShortcutServiceTest, PageCommandsRefuseBadTextsBeforeTakingAnything) {
  // The valid Control+J comes first on purpose: if each text were grabbed as soon as it was read,
  // it would still be held when Control+Nope fails.
  const auto bad =
      call("register", {{"shortcuts", {"Control+J", "Control+Nope"}}, {"handler", "__fw_channel__:1"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, shortcut_texts::unknown_key("Nope", "Control+Nope"));
  EXPECT_TRUE(desktop->grabbed.empty());
  EXPECT_EQ(call("register", {{"shortcuts", {"Control+J"}}}).error().message,
            "command register missing required key handler");
  EXPECT_FALSE(call("is_registered", {{"shortcut", "Nope+J"}}).ok());
}

TEST_F(GlobalShortcutServiceTest, CommandPaletteHandlerFocusesThenDispatchesOnPressOnly) {
  framework::WindowSettings main;
  main.label = shell::MAIN_WINDOW_LABEL;
  ASSERT_TRUE(app->create_window(main).ok());
  // Creating the window has recorded a request of its own. Dropping it lets the comparison below
  // hold exactly what the key press caused.
  desktop->take_requests();
  ASSERT_TRUE(shell::register_command_palette_shortcut(*app).ok());

  const std::uint32_t id = command_palette_combination().id();
  // The order is part of the check: the window is shown, unminimized and focused before the script
  // runs, so the palette opens in a window that the user can already see and type into.
  desktop->press(id, HotKeyState::pressed);
  EXPECT_EQ(desktop->take_requests(),
            (std::vector<std::string>{"show main", "unminimize main", "focus main",
                                      std::string("eval main ") + shell::COMMAND_PALETTE_SCRIPT}));
  desktop->press(id, HotKeyState::released);
  EXPECT_TRUE(desktop->take_requests().empty());

  // A second copy finds the combination held and gets the service's error.
  auto second_desktop = std::make_shared<testing::FakeDesktop>();
  // The second App has a desktop of its own, which knows nothing of the first one's grab, so the
  // conflict between two copies is set up by hand.
  second_desktop->held_elsewhere.insert(id);
  auto second = testing::build_app(second_desktop,
                                   {make_global_shortcut_service(config::build_shell_config(), DesktopOs{})});
  const auto refused = shell::register_command_palette_shortcut(*second);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().message.starts_with("HotKey already registered: Control+K"));
}

}  // namespace
}  // namespace ferroway::integration
