#pragma once

// The find bar over a web view: the engine's find controller with next, previous and the count of
// matches. Escape (or its close button) closes it and gives the keyboard focus back to the page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace ferroway::platform::gtk {

// An overlay holding view with a hidden find bar over its top right corner; put it in the window in
// place of view.
GtkWidget* overlay_find_bar(WebKitWebView* view);

// Shows the bar of view (made by overlay_find_bar) and puts the focus in its text, all selected.
void open_find_bar(WebKitWebView* view);

// The next (or previous) match of the bar's text, opening the bar when it is closed.
void find_again(WebKitWebView* view, bool backwards);

// What the bar of view shows now.
struct FindBarState {
  bool open = false;
  std::string count;  // the count of matches as shown; empty before any search
};
FindBarState find_bar_state(WebKitWebView* view);

}  // namespace ferroway::platform::gtk
