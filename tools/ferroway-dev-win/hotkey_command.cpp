// hotkey-hold SECONDS: takes Control+K as the shell does, prints "registered" (or the refusal, exit
// 1), then holds it for that long and prints "pressed" for each press.
#include <windows.h>

#include <cstdio>
#include <string>

#include "dev_command.h"
#include "integration/global_shortcut/shortcut.h"
#include "platform/win32/hot_key.h"

namespace ferroway::dev {
namespace {

// The number the combination is registered under: the shortcut's hot-key number runs past the range
// RegisterHotKey leaves to applications (up to 0xBFFF), so the window numbers its own.
constexpr int kRegistrationNumber = 1;

int hotkey_hold(const Args& args) {
  if (args.size() != 1) return 2;
  double seconds = 0;
  try {
    seconds = std::stod(args[0]);
  } catch (const std::exception&) {
    return 2;
  }
  auto window = win32::HotKeyWindow::create([](int) {
    std::puts("pressed");
    std::fflush(stdout);
  });
  if (!window.ok()) {
    std::printf("%s\n", window.error().message.c_str());
    return 1;
  }
  const integration::Shortcut shortcut = integration::command_palette_combination();
  const auto added = (*window)->add(kRegistrationNumber, win32::kControlNoRepeat,
                                    static_cast<UINT>(shortcut.virtual_key), shortcut.description());
  if (!added.ok()) {
    std::printf("%s\n", added.error().message.c_str());
    return 1;
  }
  std::puts("registered");
  std::fflush(stdout);
  // A thread timer ends the hold; hot-key messages are dispatched to the window meanwhile.
  SetTimer(nullptr, 0, static_cast<UINT>(seconds * 1000), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) break;
    DispatchMessageW(&message);
  }
  (*window)->remove(kRegistrationNumber);
  return 0;
}

const Registrar hotkey_registrar{{"hotkey-hold", "SECONDS", &hotkey_hold}};

}  // namespace
}  // namespace ferroway::dev
