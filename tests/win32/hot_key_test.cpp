// Control+K on the real RegisterHotKey (Wine's, under Xvfb): two processes cannot both hold it.
#include "platform/win32/hot_key.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "process.h"

namespace ferroway::win32 {
namespace {

using test::Child;
using test::sibling;

std::wstring dev_command(const std::wstring& arguments) {
  return L"\"" + sibling(L"ferroway-dev.exe") + L"\" " + arguments;
}

TEST(HotKey, ASecondProcessIsToldTheCombinationIsTaken) {
  Child first(dev_command(L"hotkey-hold 120"));
  ASSERT_TRUE(first.started());
  ASSERT_EQ(first.read_line(), "registered");

  Child second(dev_command(L"hotkey-hold 1"));
  ASSERT_TRUE(second.started());
  const std::string refusal = second.read_line();
  EXPECT_TRUE(refusal.starts_with(kHotKeyAlreadyRegistered)) << refusal;
  EXPECT_NE(refusal.find("Control+K"), std::string::npos) << refusal;
  EXPECT_EQ(second.wait(), 1u);

  // Once the first lets go, the combination is free again.
  first.kill();
  Child third(dev_command(L"hotkey-hold 0.2"));
  EXPECT_EQ(third.read_line(), "registered");
  EXPECT_EQ(third.wait(), 0u);
}

// Keys typed through the system's input queue, as a keyboard would.
void type_keys(std::initializer_list<std::pair<WORD, bool>> keys) {
  std::vector<INPUT> inputs;
  for (const auto& [key, up] : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST(HotKey, EachPressOfControlKIsReportedAndOtherCombinationsAreNot) {
  Child holder(dev_command(L"hotkey-hold 60"));
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.read_line(), "registered");
  // Control+Shift+K and Alt+K are not the combination.
  type_keys({{VK_CONTROL, false},
             {VK_SHIFT, false},
             {kVirtualKeyK, false},
             {kVirtualKeyK, true},
             {VK_SHIFT, true},
             {VK_CONTROL, true}});
  type_keys({{VK_MENU, false}, {kVirtualKeyK, false}, {kVirtualKeyK, true}, {VK_MENU, true}});
  EXPECT_EQ(holder.read_line(2000), "") << "Control+Shift+K or Alt+K";
  // Three presses are three; a fourth "pressed" would be one too many. (Wine 8 does not honour
  // MOD_NOREPEAT: each repeated key-down of a held K is a press there, so holding is not tested here.)
  for (int press = 0; press < 3; ++press) {
    type_keys({{VK_CONTROL, false}, {kVirtualKeyK, false}, {kVirtualKeyK, true}, {VK_CONTROL, true}});
    EXPECT_EQ(holder.read_line(), "pressed") << "press " << press + 1;
  }
  EXPECT_EQ(holder.read_line(2000), "");
}

TEST(HotKey, TheSameProcessCannotTakeItTwiceAndOtherRefusalsUseTheSystemsText) {
  auto window = HotKeyWindow::create([](int) {});
  ASSERT_TRUE(window.ok()) << window.error().message;
  ASSERT_TRUE((*window)->add(1, kControlNoRepeat, kVirtualKeyK, "Control+K").ok());
  auto other = HotKeyWindow::create([](int) {});
  ASSERT_TRUE(other.ok());
  const auto taken = (*other)->add(2, kControlNoRepeat, kVirtualKeyK, "Control+K (2)");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().message, std::string(kHotKeyAlreadyRegistered) + "Control+K (2)");
  (*window)->remove(1);
  EXPECT_TRUE((*other)->add(2, kControlNoRepeat, kVirtualKeyK, "Control+K (2)").ok());
  (*other)->remove(2);
}

TEST(HotKey, PressesReachTheHandlerOnTheWindowsThread) {
  std::vector<int> pressed;
  auto window = HotKeyWindow::create([&](int id) { pressed.push_back(id); });
  ASSERT_TRUE(window.ok());
  // The system posts WM_HOTKEY with the hot-key number; dispatching it calls the handler.
  PostMessageW((*window)->window(), WM_HOTKEY, 587, MAKELPARAM(MOD_CONTROL, kVirtualKeyK));
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(pressed, std::vector<int>{587});
}

}  // namespace
}  // namespace ferroway::win32
