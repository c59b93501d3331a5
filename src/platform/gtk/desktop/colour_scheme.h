#pragma once

// The windows follow the desktop's light or dark preference: read from the settings portal
// (org.freedesktop.portal.Settings, org.freedesktop.appearance color-scheme) and followed through its
// SettingChanged signal, applied as GTK's dark-variant preference, which the web view's
// prefers-color-scheme follows. Without the portal, or while it has no preference, GTK's own setting
// stands. Main thread only.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "framework/colour_scheme.h"

namespace ferroway::platform::gtk {

// What the windows show now, from GTK's settings (the dark-variant preference and the theme).
framework::ColourScheme shown_colour_scheme();

class DesktopColourScheme {
 public:
  // Asks the portal without waiting for it: until it answers (at most a few seconds) the windows
  // show GTK's own setting. on_change hears each change of what they show.
  explicit DesktopColourScheme(std::function<void(framework::ColourScheme)> on_change);
  ~DesktopColourScheme();
  DesktopColourScheme(const DesktopColourScheme&) = delete;
  DesktopColourScheme& operator=(const DesktopColourScheme&) = delete;

 private:
  void connected(GDBusConnection* bus);
  void read(const char* method);
  void answered(GVariant* reply);
  void portal_says(std::optional<framework::ColourScheme> preference);
  void show();

  std::function<void(framework::ColourScheme)> on_change_;
  GtkSettings* settings_ = nullptr;
  bool toolkit_prefers_dark_ = false;  // as the desktop set it, before any preference of the portal
  std::optional<framework::ColourScheme> portal_;
  bool changed_ = false;  // the portal has announced a change
  framework::ColourSchemeChanges changes_;
  GCancellable* cancellable_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  gulong theme_name_handler_ = 0;
};

}  // namespace ferroway::platform::gtk
