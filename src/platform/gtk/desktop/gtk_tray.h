#pragma once

// The tray icon: an AppIndicator (a StatusNotifierItem with its menu exported over D-Bus) holding a
// plain GTK menu.

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "framework/backend.h"

typedef struct _AppIndicator AppIndicator;

namespace ferroway::platform::gtk {

class GtkTray {
 public:
  static Result<std::unique_ptr<GtkTray>> create(const framework::TraySettings& settings);
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

 private:
  GtkTray() = default;

  struct Item {
    GtkTray* tray;
    std::string id;
  };
  AppIndicator* indicator_ = nullptr;
  std::vector<std::unique_ptr<Item>> items_;
  std::function<void(const std::string& id)> on_menu_event_;
  std::string icon_directory_;  // a private temporary folder holding the icon image, removed at the end
};

}  // namespace ferroway::platform::gtk
