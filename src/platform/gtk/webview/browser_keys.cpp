#include "platform/gtk/webview/browser_keys.h"

#include "integration/browser/zoom_steps.h"
#include "platform/gtk/webview/find_bar.h"

namespace ferroway::platform::gtk {
namespace {

constexpr const char* kPrintSettingsKey = "ferroway-print-settings";

enum class BrowserKey { kNone, kFind, kFindNext, kFindPrevious, kPrint, kZoomIn, kZoomOut, kZoomReset };

BrowserKey browser_key(const GdkEventKey* event) {
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_F3 && (mods & ~GDK_SHIFT_MASK) == 0) {
    return mods ? BrowserKey::kFindPrevious : BrowserKey::kFindNext;
  }
  // Shift is part of some layouts' plus and of none of these keys' meaning.
  if ((mods & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return BrowserKey::kNone;
  const bool shift = (mods & GDK_SHIFT_MASK) != 0;
  switch (event->keyval) {
    case GDK_KEY_f:
    case GDK_KEY_F:
      return shift ? BrowserKey::kNone : BrowserKey::kFind;
    case GDK_KEY_p:
    case GDK_KEY_P:
      return shift ? BrowserKey::kNone : BrowserKey::kPrint;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return BrowserKey::kZoomIn;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return BrowserKey::kZoomOut;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return BrowserKey::kZoomReset;
    default:
      return BrowserKey::kNone;
  }
}

void print(WebKitWebView* view) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  if (auto* settings = static_cast<GtkPrintSettings*>(g_object_get_data(G_OBJECT(view), kPrintSettingsKey))) {
    webkit_print_operation_set_print_settings(operation, settings);
  }
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Modal: returns when the dialog closes; printing then goes on by itself.
  const auto response =
      webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    set_print_settings(view, webkit_print_operation_get_print_settings(operation));
  }
  g_object_unref(operation);
}

// Runs after the window's own handling, which hands the key to the page first: the web view passes
// a key on only when the page did not handle it (no preventDefault), so the page wins.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  switch (browser_key(event)) {
    case BrowserKey::kFind:
      open_find_bar(view);
      return TRUE;
    case BrowserKey::kFindNext:
    case BrowserKey::kFindPrevious:
      find_again(view, browser_key(event) == BrowserKey::kFindPrevious);
      return TRUE;
    case BrowserKey::kPrint:
      print(view);
      return TRUE;
    case BrowserKey::kZoomIn:
      webkit_web_view_set_zoom_level(view, integration::zoom_in(webkit_web_view_get_zoom_level(view)));
      return TRUE;
    case BrowserKey::kZoomOut:
      webkit_web_view_set_zoom_level(view, integration::zoom_out(webkit_web_view_get_zoom_level(view)));
      return TRUE;
    case BrowserKey::kZoomReset:
      webkit_web_view_set_zoom_level(view, 1.0);
      return TRUE;
    case BrowserKey::kNone:
      return FALSE;
  }
  return FALSE;
}

}  // namespace

GtkWidget* add_browser_keys(GtkWindow* window, WebKitWebView* view) {
  GtkWidget* content = overlay_find_bar(view);
  g_signal_connect_after(window, "key-press-event", G_CALLBACK(on_key_press), view);
  return content;
}

void set_print_settings(WebKitWebView* view, GtkPrintSettings* settings) {
  g_object_set_data_full(G_OBJECT(view), kPrintSettingsKey, gtk_print_settings_copy(settings),
                         g_object_unref);
}

}  // namespace ferroway::platform::gtk
