// The notification-area icon on the real Shell_NotifyIconW (Wine's, under Xvfb).
#include "platform/win32/notification_icon.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/win32/utf16.h"

namespace ferroway::win32 {
namespace {

// The order matters: the tests expect menu positions 0 to 2 and command numbers 1 to 3 to follow
// it.
const std::vector<MenuItem> kItems = {{"open", "Abrir Ferroway"}, {"tavon", "TAVON"}, {"quit", "Cerrar"}};

std::string label_of(HMENU menu, UINT position) {
  // The limit of 64 counts the terminator, so a label longer than 63 characters would be cut; the
  // zeroed buffer gives an empty label if the call fails.
  wchar_t text[64] = {};
  GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
  return to_utf8_lossy(text);
}

TEST(NotificationIcon, MenuHoldsTheThreeItemsInOrderEnabledWithoutSeparators) {
  // 32 by 32 pixels of 4 bytes are 4096 bytes. The image only points at them, so the vector must
  // still exist when the icon is created.
  const std::vector<std::uint8_t> pixels(32 * 32 * 4, 0x80);
  const RgbaImage image{pixels.data(), 32, 32};
  auto icon = NotificationIcon::create(kItems, &image, [](const std::string&) {});
  ASSERT_TRUE(icon.ok()) << icon.error().message;
  const HMENU menu = (*icon)->menu();
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(label_of(menu, i), kItems[i].label);
    const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
    // Enabled and plain text are the absence of flags in Win32 (both constants are 0), so the
    // check is that none of the opposite bits is set.
    EXPECT_EQ(state & (MF_DISABLED | MF_GRAYED | MF_SEPARATOR | MF_CHECKED | MF_POPUP), 0u);
  }
  EXPECT_EQ((*icon)->times_added(), 1);
}

TEST(NotificationIcon, ChosenItemsReachTheHandlerByIdAndClicksOnTheIconDoNothing) {
  std::vector<std::string> chosen;
  // The handler captures chosen by reference, so chosen is declared first and outlives the icon. A
  // null image is accepted as well.
  auto icon = NotificationIcon::create(kItems, nullptr, [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(icon.ok()) << icon.error().message;
  const HWND window = (*icon)->window();
  // Command numbers are positions counted from 1: 3 is "quit", 1 is "open", 2 is "tavon", and 9
  // matches no item and must not call the handler. SendMessageW returns after the window has
  // handled the message, so no message loop is needed.
  for (WPARAM command : {3, 1, 2, 9}) SendMessageW(window, WM_COMMAND, command, 0);
  EXPECT_EQ(chosen, (std::vector<std::string>{"quit", "open", "tavon"}));
  // Left and double clicks are the icon's callback message with no menu and no handler call.
  SendMessageW(window, WM_APP + 1, 1, WM_LBUTTONUP);
  SendMessageW(window, WM_APP + 1, 1, WM_LBUTTONDBLCLK);
  EXPECT_EQ(chosen.size(), 3u);
}

TEST(NotificationIcon, IsAddedAgainWhenTheTaskbarIsCreatedAgain) {
  auto icon = NotificationIcon::create(kItems, nullptr, [](const std::string&) {});
  ASSERT_TRUE(icon.ok()) << icon.error().message;
  // Explorer broadcasts the message to every top-level window when it starts again.
  SendMessageW((*icon)->window(), NotificationIcon::taskbar_created_message(), 0, 0);
  // One addition comes from create and one from the broadcast.
  EXPECT_EQ((*icon)->times_added(), 2);
}

}  // namespace
}  // namespace ferroway::win32
