#pragma once

// The notification-area icon on Shell_NotifyIconW: a hidden window owns it, a right click opens its
// menu, and it is added again whenever Explorer announces a new taskbar ("TaskbarCreated").

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace ferroway::win32 {

struct MenuItem {
  std::string id;
  std::string label;
};

// Straight (not premultiplied) RGBA rows, top row first.
struct RgbaImage {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

class NotificationIcon {
 public:
  // Builds the menu (items in order, enabled, no accelerators), the window and the icon; the image
  // is optional. on_menu receives the id of the chosen item on the window's thread.
  static Result<std::unique_ptr<NotificationIcon>> create(const std::vector<MenuItem>& items,
                                                          const RgbaImage* image,
                                                          std::function<void(const std::string& id)> on_menu);
  ~NotificationIcon();
  NotificationIcon(const NotificationIcon&) = delete;
  NotificationIcon& operator=(const NotificationIcon&) = delete;

  HWND window() const { return window_; }
  HMENU menu() const { return menu_; }
  // How often the icon was added: once at creation, once more per "TaskbarCreated".
  int times_added() const { return times_added_; }
  static UINT taskbar_created_message();

 private:
  NotificationIcon() = default;
  bool add();
  void show_menu();
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::vector<std::string> ids_;  // command id i + 1 is ids_[i]
  std::function<void(const std::string&)> on_menu_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  HICON icon_ = nullptr;
  int times_added_ = 0;
};

}  // namespace ferroway::win32
