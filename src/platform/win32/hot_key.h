#pragma once

// System-wide hot keys on RegisterHotKey, delivered to a hidden message window of the thread that
// created it (the main thread in the shell).

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace ferroway::win32 {

inline constexpr std::string_view kHotKeyAlreadyRegistered = "HotKey already registered: ";

// Control+K as the shell takes it: exactly Control, no auto-repeat presses.
inline constexpr UINT kControlNoRepeat = MOD_CONTROL | MOD_NOREPEAT;
inline constexpr UINT kVirtualKeyK = 0x4B;

class HotKeyWindow {
 public:
  // on_press receives the hot-key number of each WM_HOTKEY.
  static Result<std::unique_ptr<HotKeyWindow>> create(std::function<void(int id)> on_press);
  ~HotKeyWindow();
  HotKeyWindow(const HotKeyWindow&) = delete;
  HotKeyWindow& operator=(const HotKeyWindow&) = delete;

  // Registers modifiers + virtual_key under id. A combination another program holds fails with
  // kHotKeyAlreadyRegistered + description; any other refusal with the system's text.
  Result<void> add(int id, UINT modifiers, UINT virtual_key, std::string_view description);
  void remove(int id);
  HWND window() const { return window_; }

 private:
  explicit HotKeyWindow(std::function<void(int)> on_press) : on_press_(std::move(on_press)) {}
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::function<void(int)> on_press_;
  HWND window_ = nullptr;
};

}  // namespace ferroway::win32
