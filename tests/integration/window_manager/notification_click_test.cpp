// A click on one of the shell's notifications, under mutter: the toaster hears the server's default
// action and its token, and the window presented in the click handler comes forward with that token.
#include <gtest/gtest.h>
// After the test framework: the X headers define None.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "integration/notification/desktop_peer.h"
#include "integration/window_manager/window_manager.h"
#include "platform/gtk/desktop/dbus_toaster.h"
#include "platform/gtk/window/window_activation.h"

namespace ferroway::testing {
namespace {

// Turns this process's main loop until pred holds (the window lives on this thread).
bool spin_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 30s) {
  return eventually(
      [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return pred();
      },
      timeout);
}

TEST(NotificationClick, TheDefaultActionBringsTheWindowForwardWithTheServersToken) {
  Mutter mutter;
  WmView view;
  ManagedClient other;
  ASSERT_TRUE(view.ok() && other.ok());
  ASSERT_TRUE(eventually([&] { return view.managed(); }, 60s)) << mutter.log();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_widget_show_all(window);
  const Window xid = GDK_WINDOW_XID(gtk_widget_get_window(window));
  ASSERT_TRUE(spin_until([&] {
    const auto clients = view.clients();
    return std::find(clients.begin(), clients.end(), xid) != clients.end();
  }));
  ASSERT_TRUE(other.activate());
  ASSERT_TRUE(spin_until([&] { return view.active() == other.window(); }));

  const std::string token = "notification-server_TIME" + std::to_string(view.server_time());
  DesktopPeer peer({"--click", token});
  ASSERT_TRUE(peer.ok());
  int clicks = 0;
  {
    platform::gtk::DbusToaster toaster;
    toaster.on_click([&] {
      ++clicks;
      platform::gtk::present_window(GTK_WINDOW(window));
    });
    ASSERT_TRUE(toaster.show({"Hi", "There", std::nullopt, "com.balvek.ferroway"}).ok());
    EXPECT_TRUE(spin_until([&] { return view.active() == xid; })) << mutter.log();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(view.text_property(xid, "_NET_STARTUP_ID"), token);
  }
  EXPECT_FALSE(complained_of_no_time(mutter.log(), xid)) << mutter.log();
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace ferroway::testing
