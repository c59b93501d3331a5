#pragma once

// The browser keys of a window's web view: Control+F finds in the page (F3 and Shift+F3 find the next
// and the previous match), Control+P prints it, and
// Control+plus (or equals), Control+minus and Control+0 zoom it for as long as the window lives, as
// Control+wheel does. F5 and Control+R reload it, with Shift from the network rather than the cache;
// Alt+Left and Alt+Right (and the mouse's back and forward buttons) go through its history. A
// development build opens the inspector on F12 and Control+Shift+I; a release build has none. A
// page that handles one of these keys itself (preventDefault) keeps it, but for Alt+Left and
// Alt+Right, which the engine never hands back.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ferroway::platform::gtk {

// Gives window the keys for view and puts the find bar over view; returns the widget to add to the
// window in place of view.
GtkWidget* add_browser_keys(GtkWindow* window, WebKitWebView* view);

// The settings the next print dialog of view starts from (after a print, the ones it used).
void set_print_settings(WebKitWebView* view, GtkPrintSettings* settings);

}  // namespace ferroway::platform::gtk
