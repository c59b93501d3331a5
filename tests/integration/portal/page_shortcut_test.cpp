// A page's own shortcut in a Wayland session: registered with the global-shortcut service as the
// page's "register" command does (from a worker), it joins Control+K in the one portal session, and
// the desktop's Activated and Deactivated reach it as pressed and released.
#include <gtest/gtest.h>

#include <mutex>

#include "framework/app.h"
#include "framework/platform.h"
#include "integration/global_shortcut/global_shortcut_service.h"
#include "integration/portal/portal_desktop.h"
#include "shell/command_palette_shortcut.h"

namespace ferroway::testing {
namespace {

// The application runs inside the test process: run() holds the test's own thread while a worker
// registers the shortcut, plays the desktop's part and finally asks for the exit. The checks on
// what was recorded come after run() has returned.
TEST(PortalPageShortcut, JoinsTheSessionAndGetsPressedAndReleasedEvents) {
  Weston weston;
  ASSERT_TRUE(weston.ready()) << weston.log();
  ShortcutsPortal portal;
  ASSERT_TRUE(portal.ready()) << portal.log();
  TempDir data;
  // There is no child process to hand an environment to, so the test changes its own, and does so
  // before the application is built.
  setenv("XDG_DATA_HOME", data.path.c_str(), 1);
  for (const auto& [name, value] : weston.client_env()) setenv(name.c_str(), value.c_str(), 1);
  for (const auto& name : Weston::client_unset()) unsetenv(name.c_str());

  std::mutex mutex;
  std::vector<std::string> events;  // "Control+Shift+P Pressed", ...
  // Starts as an error, so the check at the end fails if the worker never gets as far as storing a
  // result.
  Result<void> registered = Error{"not yet"};
  framework::PlatformOptions options;
  options.identifier = "com.balvek.ferroway";
  framework::AppBuilder builder;
  builder.service([](const config::ShellConfig& config) {
    return integration::make_global_shortcut_service(config, integration::DesktopOs{});
  });
  builder.setup([&](framework::App& app) -> Result<void> {
    // Control+K is registered before the worker is spawned, which puts "command-palette" first in
    // the list expected below.
    if (auto palette = shell::register_command_palette_shortcut(app); !palette) return palette.error();
    app.spawn([&] {
      const auto shortcut = integration::parse_shortcut("CommandOrControl+Shift+P");
      auto done = integration::global_shortcuts(app)->register_shortcut(
          *shortcut, [&](const integration::ShortcutEvent& event) {
            std::lock_guard lock(mutex);
            const bool pressed = event.state == framework::HotKeyState::pressed;
            events.push_back(event.shortcut.text() + (pressed ? " Pressed" : " Released"));
          });
      {
        std::lock_guard lock(mutex);
        registered = done;
      }
      // Bound together with Control+K, in the session Control+K was bound in.
      eventually([&] {
        // The last call is the one that counts, as an earlier one may have listed Control+K alone.
        // A timeout does not stop the worker: it goes on to the exit, and the expectations after
        // run() report what is missing.
        const auto binds = portal.calls("BindShortcuts");
        return !binds.empty() && binds.back()["shortcuts"].size() == 2;
      });
      portal.press("page-control-shift-p");
      portal.release("page-control-shift-p");
      eventually([&] {
        std::lock_guard lock(mutex);
        return events.size() >= 2;
      });
      // The worker hands the exit to the main thread instead of calling it directly; without it
      // run() would not return.
      app.on_main_thread([&app] { app.exit(0); });
    });
    return {};
  });
  auto app = builder.build(config::ConfigBundle{}, [&](const config::ConfigBundle&) {
    return framework::create_platform_backend(options);
  });
  ASSERT_TRUE(app) << app.error().message;
  ASSERT_TRUE((*app)->run());

  EXPECT_TRUE(registered.ok()) << registered.error().message;
  const auto sessions = portal.calls("CreateSession");
  // A second session would mean the page's shortcut was bound apart from Control+K.
  ASSERT_EQ(sessions.size(), 1u);
  const auto binds = portal.calls("BindShortcuts");
  ASSERT_FALSE(binds.empty());
  EXPECT_EQ(binds.back()["session"], sessions.front()["session"]);
  EXPECT_EQ(binds.back()["shortcuts"], json::parse(R"([
      {"id": "command-palette", "description": "Show Ferroway and open its command palette",
       "preferred_trigger": "CTRL+k"},
      {"id": "page-control-shift-p", "description": "Page shortcut Control+Shift+P",
       "preferred_trigger": "CTRL+SHIFT+p"}])"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(events, (std::vector<std::string>{"Control+Shift+P Pressed", "Control+Shift+P Released"}));
}

}  // namespace
}  // namespace ferroway::testing
