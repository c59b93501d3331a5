// Reload, back and forward from the keyboard and the mouse, Control+wheel zoom and the inspector's
// place in the context menu, on the main window with pages of the stand-in server.
#include "config/build_settings.h"
#include "integration/browser/browser_fixture.h"
#include "integration/browser/developer_tools.h"
// Last: X11's headers define names (None) GoogleTest uses.
#include <gdk/gdkx.h>

namespace ferroway::bridge_engine {
namespace {

class HistoryKeys : public MainWindow {
 protected:
  // Visits /app?n=1 and then /app?n=2 (a history of two), with the keyboard on the page.
  void two_pages() {
    for (const char* n : {"1", "2"}) engine->load("main", desktop().server.origin() + "/app?n=" + n);
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    gtk_window_present(GTK_WINDOW(top));
    ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(GTK_WINDOW(top)); }))
        << "the window has no focus";
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }

  bool shows(const std::string& search) {
    return spin_until([&] { return page("return location.search;") == search; });
  }

  // Mouse actions over the page, in xdotool's words ("click 8").
  void mouse(const std::string& actions) {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(view))));
    ASSERT_EQ(
        std::system(("xdotool mousemove --window " + std::to_string(xid) + " 100 100 " + actions).c_str()),
        0);
  }
};

TEST_F(HistoryKeys, ReloadKeysLoadThePageAgain) {
  two_pages();
  for (const char* key : {"F5", "ctrl+r", "shift+F5", "ctrl+shift+r"}) {
    page("window.mark = 1;");
    keys(key);
    EXPECT_TRUE(spin_until([&] { return page("return window.mark === undefined;") == true; })) << key;
    EXPECT_EQ(page("return location.search;"), "?n=2") << key;
  }
}

TEST_F(HistoryKeys, AltArrowsAndTheMouseButtonsGoBackAndForward) {
  two_pages();
  keys("alt+Left");
  EXPECT_TRUE(shows("?n=1"));
  keys("alt+Right");
  EXPECT_TRUE(shows("?n=2"));
  mouse("click 8");
  EXPECT_TRUE(shows("?n=1"));
  mouse("click 9");
  EXPECT_TRUE(shows("?n=2"));
}

TEST_F(HistoryKeys, APageThatHandlesF5ItselfKeepsIt) {
  two_pages();
  page(
      "window.mark = 1; window.kept = 0; addEventListener('keydown', e => {"
      "  if (e.key === 'F5') { e.preventDefault(); ++window.kept; } });");
  keys("F5");
  // Keys reach the shell in order, after the page: once the next one has zoomed, the first is settled.
  keys("ctrl+plus");
  ASSERT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(view) > 1.0; }));
  EXPECT_EQ(page("return window.kept;"), 1);
  EXPECT_EQ(page("return window.mark;"), 1) << "the page was reloaded";
  keys("ctrl+0");
  EXPECT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(view) == 1.0; }));
}

TEST_F(HistoryKeys, ControlWheelZoomsInTheKeysSteps) {
  two_pages();
  mouse("keydown ctrl click 4 keyup ctrl");
  EXPECT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(view) == 1.1; }))
      << webkit_web_view_get_zoom_level(view);
  mouse("keydown ctrl click 5 click 5 keyup ctrl");
  EXPECT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(view) == 0.9; }))
      << webkit_web_view_get_zoom_level(view);
  keys("ctrl+0");
  EXPECT_TRUE(spin_until([&] { return webkit_web_view_get_zoom_level(view) == 1.0; }));
}

TEST_F(HistoryKeys, TheContextMenuOffersTheInspectorInADevelopmentBuildOnly) {
  two_pages();
  struct Seen {
    bool menu = false;
    bool inspector = false;
  } seen;
  const gulong id = g_signal_connect(
      view, "context-menu",
      G_CALLBACK(
          +[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
            auto* s = static_cast<Seen*>(data);
            s->menu = true;
            for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
              const auto action =
                  webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(item->data));
              if (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) s->inspector = true;
            }
            return TRUE;  // not shown
          }),
      &seen);
  mouse("click 3");
  ASSERT_TRUE(spin_until([&] { return seen.menu; })) << "no context menu";
  EXPECT_EQ(seen.inspector, integration::has_developer_tools(build::kAppHost))
      << "the build's app host: " << build::kAppHost;
  g_signal_handler_disconnect(view, id);
}

}  // namespace
}  // namespace ferroway::bridge_engine
