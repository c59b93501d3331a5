#include "platform/win32/hot_key.h"

#include "platform/win32/system_error.h"

namespace ferroway::win32 {
namespace {

constexpr const wchar_t* kClassName = L"FerrowayHotKeyWindow";

}  // namespace

Result<std::unique_ptr<HotKeyWindow>> HotKeyWindow::create(std::function<void(int id)> on_press) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &HotKeyWindow::procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  // A second window of the same class finds it registered already.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{system_message(GetLastError())};
  }
  std::unique_ptr<HotKeyWindow> self(new HotKeyWindow(std::move(on_press)));
  // A message-only window: never shown, receives WM_HOTKEY all the same.
  self->window_ =
      CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (self->window_ == nullptr) return Error{system_message(GetLastError())};
  SetWindowLongPtrW(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
  return self;
}

HotKeyWindow::~HotKeyWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
}

Result<void> HotKeyWindow::add(int id, UINT modifiers, UINT virtual_key, std::string_view description) {
  if (RegisterHotKey(window_, id, modifiers, virtual_key)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_HOTKEY_ALREADY_REGISTERED) {
    return Error{std::string(kHotKeyAlreadyRegistered) + std::string(description)};
  }
  return Error{system_message(code)};
}

void HotKeyWindow::remove(int id) {
  UnregisterHotKey(window_, id);
}

LRESULT CALLBACK HotKeyWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_HOTKEY) {
    auto* self = reinterpret_cast<HotKeyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->on_press_) self->on_press_(static_cast<int>(wparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace ferroway::win32
