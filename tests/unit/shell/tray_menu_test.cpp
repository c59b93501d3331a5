// The tray's Quit item ends the loop and leaves the rest to the program's one way out, even when the
// loop has already ended: cutting the process short there would skip the clean-up (the tray icon's
// temporary file, the engine writing its data).
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/tray.h"
#include "unit/shortcut/fake_backend.h"

namespace ferroway::testing {
namespace {

const shell::ShellUrls kUrls{"app.test", "https://app.test/app", "https://app.test/app?panel=tavon"};

TEST(TrayMenu, QuitEndsTheLoopWithStatusZero) {
  auto desktop = std::make_shared<FakeDesktop>();
  auto app = build_app(desktop, {});
  ASSERT_TRUE(app);
  desktop->take_requests();
  shell::on_tray_menu_event(*app, shell::TRAY_QUIT_ID, kUrls);
  EXPECT_EQ(desktop->take_requests(), std::vector<std::string>{"exit 0"});
}

TEST(TrayMenu, QuitAfterTheLoopHasEndedDoesNotCutTheProgramShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto desktop = std::make_shared<FakeDesktop>();
        auto app = build_app(desktop, {});
        if (!app) std::_Exit(2);
        desktop->loop_ended = true;
        shell::on_tray_menu_event(*app, shell::TRAY_QUIT_ID, kUrls);
        std::_Exit(42);  // still here: the program goes on to its own end
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace ferroway::testing
