// A page's own "plugin:event|emit" of the deep-link event goes through the real bridge and the
// built-in permission table, and the listener acts on it like on any other.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/local_origin.h"
#include "framework/bridge/app_bridge.h"
#include "integration/deep_link/deep_link_service.h"
#include "shell/deep_link_handler.h"
#include "shell/main_window.h"
#include "unit/bridge/fake_host.h"
#include "unit/shortcut/fake_backend.h"

namespace ferroway::shell {
namespace {

using nlohmann::json;

// The call enters as a raw page message through attach_bridge instead of a direct emit, so
// argument parsing, the permission check and the listener all have to work for the navigations to
// appear.
TEST(DeepLinkPageEmit, ALocalPagesEmitNavigatesTheWindow) {
  auto desktop = std::make_shared<testing::FakeDesktop>();
  auto app = testing::build_app(
      desktop, {integration::make_deep_link_service(config::build_shell_config(), integration::DesktopOs{})});
  ASSERT_TRUE(app);
  const auto bridge =
      framework::bridge::attach_bridge(*app, std::make_shared<framework::bridge::testing::FakeHost>());
  framework::WindowSettings main;
  main.label = MAIN_WINDOW_LABEL;
  ASSERT_TRUE(app->create_window(main).ok());
  const ShellUrls urls{"app.example.com", "https://app.example.com/app",
                       "https://app.example.com/app?panel=tavon"};
  ASSERT_TRUE(listen_for_deep_links(*app, urls).ok());
  // Empties the record of what window creation and listening caused, so the list read at the end
  // holds just the effects of the emit.
  desktop->take_requests();

  const json call = {
      {"id", 1},
      {"cmd", "plugin:event|emit"},
      {"args",
       {{"event", "deep-link://new-url"},
        {"payload", {"ferroway://app/a", "https://app.example.com/signin", "ferroway://app/c"}}}}};
  // The reply writes ok before answered, so once the loop sees answered set, ok already has its
  // final value.
  std::atomic<bool> answered{false};
  bool ok = false;
  desktop->page_messages(
      framework::PageMessage{"main", "main", std::string(config::kLocalAssetOrigin) + "/index.html",
                             call.dump(), 1},
      [&](bool done, const std::string&) {
        ok = done;
        answered = true;
      });
  // The command runs on a worker; the window requests and the reply come back to this (main) thread.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // run_posted has to be called here, since the reply is delivered on this thread; sleeping alone
  // would run into the 30 second limit.
  while (!answered && std::chrono::steady_clock::now() < until) {
    desktop->run_posted();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Runs whatever was posted after the loop's last pass, before the results are read.
  desktop->run_posted();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(ok);
  std::vector<std::string> navigations;
  for (const auto& r : desktop->take_requests()) {
    // The handler also shows, unminimizes and focuses the window, and those requests are left out
    // here.
    if (r.starts_with("navigate ")) navigations.push_back(r);
  }
  EXPECT_EQ(navigations, (std::vector<std::string>{"navigate main https://app.example.com/app/a",
                                                   "navigate main https://app.example.com/signin",
                                                   "navigate main https://app.example.com/app/c"}));
}

}  // namespace
}  // namespace ferroway::shell
