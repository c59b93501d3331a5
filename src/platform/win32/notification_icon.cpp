#include "platform/win32/notification_icon.h"

#include <shellapi.h>

#include <cstring>

#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace ferroway::win32 {
namespace {

constexpr const wchar_t* kClassName = L"FerrowayNotificationIcon";
constexpr UINT kIconId = 1;
constexpr UINT kCallbackMessage = WM_APP + 1;

// A 32-bit icon from RGBA: the colour bitmap carries the alpha, the mask is all opaque.
HICON icon_from_rgba(const RgbaImage& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = image.width;
  header.bV5Height = -image.height;  // top-down rows
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = image.pixels + i * 4;
    out[i * 4 + 0] = in[2];
    out[i * 4 + 1] = in[1];
    out[i * 4 + 2] = in[0];
    out[i * 4 + 3] = in[3];
  }
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

}  // namespace

UINT NotificationIcon::taskbar_created_message() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

Result<std::unique_ptr<NotificationIcon>> NotificationIcon::create(
    const std::vector<MenuItem>& items, const RgbaImage* image,
    std::function<void(const std::string& id)> on_menu) {
  std::unique_ptr<NotificationIcon> self(new NotificationIcon());
  self->on_menu_ = std::move(on_menu);
  // 1. The menu items, in order.
  self->menu_ = CreatePopupMenu();
  if (self->menu_ == nullptr) return Error{system_message(GetLastError())};
  for (const auto& item : items) {
    self->ids_.push_back(item.id);
    const std::wstring label = to_utf16(item.label);
    if (!AppendMenuW(self->menu_, MF_STRING | MF_ENABLED, self->ids_.size(), label.c_str())) {
      return Error{system_message(GetLastError())};
    }
  }
  // 2. The hidden window that receives the icon's messages. A top-level window (not message-only)
  // so that the "TaskbarCreated" broadcast reaches it.
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &NotificationIcon::procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{system_message(GetLastError())};
  }
  taskbar_created_message();
  self->window_ =
      CreateWindowExW(0, kClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  if (self->window_ == nullptr) return Error{system_message(GetLastError())};
  SetWindowLongPtrW(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self.get()));
  // 3. The icon itself.
  if (image != nullptr && image->pixels != nullptr) self->icon_ = icon_from_rgba(*image);
  if (!self->add()) return Error{system_message(GetLastError())};
  return self;
}

NotificationIcon::~NotificationIcon() {
  if (window_ != nullptr) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    DestroyWindow(window_);
  }
  if (menu_ != nullptr) DestroyMenu(menu_);
  if (icon_ != nullptr) DestroyIcon(icon_);
}

bool NotificationIcon::add() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | (icon_ != nullptr ? NIF_ICON : 0);
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icon_;
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  ++times_added_;
  return true;
}

void NotificationIcon::show_menu() {
  POINT at{};
  GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its owner is the foreground window.
  SetForegroundWindow(window_);
  const auto chosen = static_cast<UINT>(
      TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  if (chosen != 0) PostMessageW(window_, WM_COMMAND, chosen, 0);
}

LRESULT CALLBACK NotificationIcon::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<NotificationIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    if (message == taskbar_created_message()) {
      // The new taskbar knows no icons; dropping ours first keeps a spurious broadcast harmless.
      NOTIFYICONDATAW data{};
      data.cbSize = sizeof data;
      data.hWnd = window;
      data.uID = kIconId;
      Shell_NotifyIconW(NIM_DELETE, &data);
      self->add();
      return 0;
    }
    // Only a right click opens the menu; left and double clicks do nothing.
    if (message == kCallbackMessage && LOWORD(lparam) == WM_RBUTTONUP) {
      self->show_menu();
      return 0;
    }
    if (message == WM_COMMAND && HIWORD(wparam) == 0) {
      const std::size_t command = LOWORD(wparam);
      if (command >= 1 && command <= self->ids_.size() && self->on_menu_)
        self->on_menu_(self->ids_[command - 1]);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace ferroway::win32
