// The tray as a desktop's tray host drives it: the menu the indicator exports over D-Bus is read
// and its items are clicked.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "config/shell_config.h"
#include "desktop_view.h"
#include "harness.h"

namespace ferroway::testing {
namespace {

// Every test gets its own server and shell process, so request counts start from a known page load
// and one test may end its shell without disturbing the next.
class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.ok());
    shell.start(server.origin() + "/app", server.origin() + "/app?panel=tavon");
    // The page and its frame have loaded once these two reports are in.
    ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "app"; })) << shell.stderr_text();
    ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "frame"; }));
    // The condition stores the owner as it polls, because the tray item can appear on the bus
    // later than the page's reports arrive.
    ASSERT_TRUE(eventually([&] { return (owner = host.item_owner(shell.child->pid())).has_value(); }))
        << "the shell exported no tray item";
    const auto path = host.menu_path(*owner);
    ASSERT_TRUE(path);
    menu_path = *path;
    // Waits for the full menu before the ids are read; with a half-built one, ids.at() would throw
    // in the tests.
    ASSERT_TRUE(eventually([&] { return host.menu(*owner, menu_path).size() == 3; }));
    for (const auto& entry : host.menu(*owner, menu_path)) ids[entry.label] = entry.id;
  }

  // Declared before the shell and so destroyed after it: the server outlives the process that
  // loads pages from it.
  StandIn server;
  ShellProcess shell;
  TrayHost host;
  std::optional<std::string> owner;
  std::string menu_path;
  std::map<std::string, int> ids;  // by label
};

TEST_F(Tray, MenuHoldsTheThreePlainItemsInOrder) {
  const auto entries = host.menu(*owner, menu_path);
  ASSERT_EQ(entries.size(), 3u);
  const char* labels[] = {"Abrir Ferroway", "TAVON", "Cerrar"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].label, labels[i]);
    EXPECT_TRUE(entries[i].visible);
    EXPECT_TRUE(entries[i].enabled);
    EXPECT_EQ(entries[i].children, 0);
  }
}

TEST_F(Tray, IconShowsTheDefaultWindowIcon) {
  const auto icon_name = host.item_property(*owner, "IconName");
  ASSERT_TRUE(icon_name);
  // The exported IconName is opened as a file path, not looked up as a name in an icon theme.
  GdkPixbuf* shown = gdk_pixbuf_new_from_file(icon_name->c_str(), nullptr);
  ASSERT_TRUE(shown) << "IconName: " << *icon_name;
  const auto icon = config::build_config_bundle().default_window_icon;
  ASSERT_TRUE(icon.rgba);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), icon.width);
  EXPECT_EQ(gdk_pixbuf_get_height(shown), icon.height);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(shown));
  // The size checks above do not stop the test, so this flag keeps the loop from reading past the
  // smaller image when the sizes differ.
  bool same = gdk_pixbuf_get_width(shown) == icon.width && gdk_pixbuf_get_height(shown) == icon.height;
  // A pixbuf row may be padded, while the configuration's rows follow each other at width * 4
  // bytes. Comparing row by row allows for both: in a 32 pixel wide icon, row 2 starts at byte 256
  // of icon.rgba and at 2 * stride in the pixbuf.
  const int stride = gdk_pixbuf_get_rowstride(shown);
  const guchar* pixels = gdk_pixbuf_read_pixels(shown);
  for (int row = 0; same && row < icon.height; ++row) {
    same = std::memcmp(pixels + row * stride, icon.rgba + row * icon.width * 4, icon.width * 4) == 0;
  }
  EXPECT_TRUE(same) << "the tray shows other pixels than the configuration's icon";
  g_object_unref(shown);
}

TEST_F(Tray, OpenAndTavonNavigateEveryTime) {
  const std::string panel = "/app?panel=tavon";
  // The start page's own load is the baseline, which is why the later click on the first item must
  // bring this count to 2.
  ASSERT_EQ(server.requests_for("/app"), 1);

  ASSERT_TRUE(host.click(*owner, menu_path, ids.at("TAVON")));
  EXPECT_TRUE(eventually([&] { return server.requests_for(panel) == 1; }));
  // The panel page again: a fresh load even though the window already shows it.
  ASSERT_TRUE(host.click(*owner, menu_path, ids.at("TAVON")));
  EXPECT_TRUE(eventually([&] { return server.requests_for(panel) == 2; }));

  ASSERT_TRUE(host.click(*owner, menu_path, ids.at("Abrir Ferroway")));
  EXPECT_TRUE(eventually([&] { return server.requests_for("/app") == 2; }));
  EXPECT_FALSE(shell.child->status()) << "the shell ended";
}

TEST_F(Tray, AnEventForNoItemDoesNothing) {
  std::this_thread::sleep_for(500ms);  // the page's last resources
  const size_t before = server.journal().size();
  // The result is ignored: what counts is that no request follows, the process stays up and the
  // menu is unchanged.
  host.click(*owner, menu_path, 4242);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.journal().size(), before);
  EXPECT_FALSE(shell.child->status()) << "the shell ended";
  EXPECT_EQ(host.menu(*owner, menu_path).size(), 3u);
}

TEST_F(Tray, CerrarEndsTheProgramWithStatusZero) {
  // The program may end before it answers the call: only the ending counts.
  host.click(*owner, menu_path, ids.at("Cerrar"));
  // wait_exit gives no value for a program that is still running, and that differs from 0 as well,
  // so a hang fails here too.
  EXPECT_EQ(shell.child->wait_exit(), 0) << shell.stderr_text();
}

}  // namespace
}  // namespace ferroway::testing
