/*
 * Builds the tray icon and its menu from the settings and passes menu clicks to the settings'
 * callback by item id. Each menu item's signal carries a pointer to an Item owned by the tray,
 * which leads back to the tray and its callback. The image is written to a temporary folder that
 * lives as long as the tray, and the destructor removes both.
 */
#include "platform/gtk/desktop/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>

namespace ferroway::platform::gtk {

namespace {

// The indicator's id: its D-Bus object path is /org/ayatana/NotificationItem/<id>.
constexpr const char* kIndicatorId = "ferroway";

// AppIndicator takes an icon by name or file path only: the PNG file (or the RGBA pixels encoded as
// one) goes into a private temporary folder.
Result<std::string> write_icon(const framework::TraySettings& settings, std::string& directory) {
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("ferroway-tray-XXXXXX", &error);
  if (!dir) {
    std::string text = error->message;
    g_error_free(error);
    return Error{"cannot create the tray icon folder: " + text};
  }
  // Recorded before the image is written, so when a later step fails the tray's destructor still
  // removes the folder.
  directory = dir;
  g_free(dir);
  const std::string path = directory + "/ferroway.png";
  // PNG bytes win over pixels when both are given and are written as they are.
  if (settings.icon_png) {
    if (!g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(settings.icon_png),
                             static_cast<gssize>(settings.icon_png_size), &error)) {
      std::string text = error->message;
      g_error_free(error);
      return Error{"cannot write the tray icon: " + text};
    }
    return path;
  }
  // The pixbuf borrows the pixels without copying, so they must stay valid until it has been
  // saved. Rows are packed at four bytes per pixel: a 32-pixel-wide icon has rows of 128 bytes.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(settings.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, settings.icon_width,
                               settings.icon_height, settings.icon_width * 4, nullptr, nullptr);
  const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text = error->message;
    g_error_free(error);
    return Error{"cannot write the tray icon: " + text};
  }
  return path;
}

}  // namespace

Result<std::unique_ptr<GtkTray>> GtkTray::create(const framework::TraySettings& settings) {
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<GtkTray> tray(new GtkTray());
  tray->on_menu_event_ = settings.on_menu_event;

  // 1. The items, in order: plain labels, no mnemonics, accelerators or icons.
  std::vector<GtkWidget*> widgets;
  for (const auto& item : settings.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    if (!widget) return Error{"cannot create the tray menu item " + item.id};
    // Each Item has its own allocation because the signal keeps its raw address, which must not
    // move when the vector grows.
    tray->items_.push_back(std::make_unique<Item>(Item{tray.get(), item.id}));
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* item = static_cast<Item*>(data);
                       if (item->tray->on_menu_event_) item->tray->on_menu_event_(item->id);
                     }),
                     tray->items_.back().get());
    widgets.push_back(widget);
  }

  // 2. The menu holding them.
  GtkWidget* menu = gtk_menu_new();
  if (!menu) return Error{"cannot create the tray menu"};
  for (GtkWidget* w : widgets) gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  // GTK 3 widgets start hidden, so without this the menu would have no visible items.
  gtk_widget_show_all(menu);

  // 3. The icon, with the image when there is one.
  std::string icon_path;
  if (settings.icon_rgba && settings.icon_width > 0 && settings.icon_height > 0) {
    auto written = write_icon(settings, tray->icon_directory_);
    if (!written) return written.error();
    icon_path = *written;
  }
  tray->indicator_ =
      app_indicator_new(kIndicatorId, icon_path.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!tray->indicator_) return Error{"cannot create the tray icon"};
  app_indicator_set_menu(tray->indicator_, GTK_MENU(menu));
  // A new indicator is passive, which hides it; the active status makes it appear.
  app_indicator_set_status(tray->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

GtkTray::~GtkTray() {
  // Null when create() gave up before making the indicator.
  if (indicator_) g_object_unref(indicator_);
  if (!icon_directory_.empty()) {
    // The file goes first because std::remove deletes a folder only when it is empty. The name
    // must match the one write_icon uses.
    std::remove((icon_directory_ + "/ferroway.png").c_str());
    std::remove(icon_directory_.c_str());
  }
}

}  // namespace ferroway::platform::gtk
