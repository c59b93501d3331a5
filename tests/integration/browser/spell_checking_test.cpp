// A misspelt word in a text area, typed and right-clicked through the X server.
#include <algorithm>
#include <utility>
#include <vector>

#include "integration/browser/browser_fixture.h"

namespace ferroway::bridge_engine {
namespace {

using SpellChecking = MainWindow;

struct MenuItem {
  WebKitContextMenuAction action;
  std::string label;
};
using SeenMenu = std::pair<std::vector<MenuItem>*, bool*>;

// Records the menu's items and keeps it from the screen.
gboolean read_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  auto* seen = static_cast<SeenMenu*>(data);
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    // The item's label lives only on its (deprecated) GtkAction.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* action = webkit_context_menu_item_get_action(item);
    const char* label = action ? gtk_action_get_label(action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    seen->first->push_back({webkit_context_menu_item_get_stock_action(item), label ? label : ""});
  }
  *seen->second = true;
  return TRUE;
}

TEST_F(SpellChecking, TheContextMenuOfAMisspeltWordStartsWithTheDictionarysSuggestion) {
  show("<!doctype html><textarea id=t cols=30 rows=3 style='font: 24px sans-serif'></textarea>");
  page("document.getElementById('t').focus();");
  type("speling ");
  ASSERT_TRUE(spin_until([&] { return page("return document.getElementById('t').value;") == "speling "; }));

  std::vector<MenuItem> items;
  bool shown = false;
  SeenMenu seen{&items, &shown};
  const gulong handler = g_signal_connect(view, "context-menu", G_CALLBACK(read_menu), &seen);

  // A right click on the word's first letters.
  const json at = page(
      "const r = document.getElementById('t').getBoundingClientRect();"
      "return [Math.round(r.left + 12), Math.round(r.top + 16)];");
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &x, &y);
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(view), &area);
  x += area.x + at[0].get<int>();
  y += area.y + at[1].get<int>();
  ASSERT_EQ(
      std::system(
          ("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 3").c_str()),
      0);
  ASSERT_TRUE(spin_until([&] { return shown; })) << "no context menu";
  g_signal_handler_disconnect(view, handler);

  // The dictionary's suggestions come first; its word is among them.
  std::vector<std::string> guesses;
  for (const auto& item : items) {
    if (item.action != WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS) break;
    guesses.push_back(item.label);
  }
  ASSERT_FALSE(guesses.empty()) << "the menu does not start with a suggestion";
  EXPECT_NE(std::find(guesses.begin(), guesses.end(), "spelling"), guesses.end());
}

}  // namespace
}  // namespace ferroway::bridge_engine
