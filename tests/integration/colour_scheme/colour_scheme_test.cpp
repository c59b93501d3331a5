// The window's colour scheme against the real settings portal: a settings backend of the test's own,
// selected for the portal through a .portal file of the test's own, starts at one value and switches
// on the test's signal. The page asks the window's theme, listens to the theme-change event and
// matches prefers-color-scheme in the real web engine.
#include "shell/colour_scheme.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "integration/bridge/engine_fixture.h"
#include "integration/portal/bus_names.h"
#include "integration/shell/harness.h"

namespace ferroway::bridge_engine {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::read_file;
using testing::TempDir;
using namespace std::chrono_literals;

constexpr const char* kLocalUrl = "fwlocal://localhost/index.html";
constexpr const char* kBackendName = "org.freedesktop.impl.portal.desktop.ferrowaytest";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

// The real xdg-desktop-portal with the test's settings backend as its only backend.
class SettingsPortal {
 public:
  explicit SettingsPortal(std::vector<std::string> backend_flags) {
    fs::create_directories(dir_.path / "portals");
    std::ofstream(dir_.path / "portals" / "ferrowaytest.portal")
        << "[portal]\nDBusName=" << kBackendName
        << "\nInterfaces=org.freedesktop.impl.portal.Settings;\nUseIn=ferrowaytest\n";
    std::vector<std::string> argv{std::string(FERROWAY_BIN_DIR) + "/fake-settings-portal", kBackendName};
    argv.insert(argv.end(), backend_flags.begin(), backend_flags.end());
    backend_ = std::make_unique<Child>(argv, std::vector<std::pair<std::string, std::string>>{},
                                       dir_.path / "backend.out", dir_.path / "backend.err");
    ready_ =
        testing::eventually([&] { return backend_log().find("\"ready\":true") != std::string::npos; }, 30s);
    if (!ready_) return;
    portal_ = std::make_unique<Child>(std::vector<std::string>{"/usr/libexec/xdg-desktop-portal"},
                                      std::vector<std::pair<std::string, std::string>>{
                                          {"XDG_DESKTOP_PORTAL_DIR", (dir_.path / "portals").string()},
                                          {"XDG_CURRENT_DESKTOP", "ferrowaytest"}},
                                      dir_.path / "portal.out", dir_.path / "portal.err");
    ready_ = testing::eventually([] { return testing::bus_name_owned(kPortalName); }, 30s);
  }
  ~SettingsPortal() {
    if (portal_) portal_->terminate();
    backend_->terminate();
  }

  bool ready() const { return ready_; }
  std::string backend_log() const { return read_file(dir_.path / "backend.out"); }
  std::string portal_log() const { return read_file(dir_.path / "portal.err"); }
  int count(const std::string& text) const {
    const std::string log = backend_log();
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // SIGUSR1: the desktop switches; SIGUSR2: it announces the same value again.
  void signal(int sig) { kill(backend_->pid(), sig); }

 private:
  TempDir dir_;
  std::unique_ptr<Child> backend_;
  std::unique_ptr<Child> portal_;
  bool ready_ = false;
};

class ColourScheme : public ::testing::Test {
 protected:
  void SetUp() override {
    local_pages()["/index.html"] = "<!doctype html><html><body><p>page</p></body></html>";
    engine.load("main", kLocalUrl);
    engine.run("main",
               "window.heard = []; await window.__FERROWAY_BRIDGE__.listen('window://theme-changed', "
               "e => window.heard.push(e.payload));");
  }
  void TearDown() override {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  }

  // The window follows the desktop, and its page hears the changes, as the shell wires it.
  void follow() { shell::follow_desktop_colour_scheme(engine.backend(), engine.bridge().events()); }
  // GTK's own setting, as the desktop's settings file gives it before the shell starts following.
  static void gtk_prefers_dark() {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }

  json theme() { return engine.invoke("main", "plugin:window|theme")["value"]; }
  json heard() { return engine.run("main", "return window.heard;"); }
  std::string page_scheme() {
    return engine.run("main", "return matchMedia('(prefers-color-scheme: dark)').matches;") == true ? "dark"
                                                                                                    : "light";
  }
  // The page's theme query, its prefers-color-scheme and GTK's dark preference all say scheme.
  bool shows(const std::string& scheme) {
    return spin_until([&] { return theme() == scheme && page_scheme() == scheme; }, 15s);
  }
  // Turns the loop a while, so that an event that should not come has had its chance.
  static void settle() {
    spin_until([] { return false; }, 500ms);
  }

  Engine& engine = Engine::get();
};

TEST_F(ColourScheme, TheWindowFollowsTheDesktopFromLightToDarkWithOneEvent) {
  SettingsPortal portal({"--color-scheme", "2", "--then", "1"});
  ASSERT_TRUE(portal.ready()) << portal.portal_log();
  follow();
  ASSERT_TRUE(spin_until([&] { return portal.count("\"call\":\"Read\"") >= 1; }, 15s)) << portal.portal_log();
  settle();
  EXPECT_TRUE(shows("light"));
  EXPECT_EQ(heard(), json::array());

  portal.signal(SIGUSR1);
  EXPECT_TRUE(shows("dark")) << portal.backend_log();
  // The desktop says the same again: what the window shows has not changed, so no second event.
  portal.signal(SIGUSR2);
  ASSERT_TRUE(spin_until([&] { return portal.count("\"announced\":1") == 2; }));
  settle();
  EXPECT_EQ(heard(), json::array({"dark"}));
  EXPECT_EQ(theme(), "dark");
}

TEST_F(ColourScheme, ThePortalsPreferenceOverridesGtksOwn) {
  gtk_prefers_dark();
  SettingsPortal portal({"--color-scheme", "2"});
  ASSERT_TRUE(portal.ready()) << portal.portal_log();
  follow();
  EXPECT_TRUE(shows("light")) << portal.backend_log();
  settle();
  EXPECT_EQ(heard(), json::array({"light"}));
}

TEST_F(ColourScheme, ADarkThemeShowsDarkWhateverThePreference) {
  SettingsPortal portal({"--color-scheme", "2"});
  ASSERT_TRUE(portal.ready()) << portal.portal_log();
  follow();
  ASSERT_TRUE(spin_until([&] { return portal.count("\"call\":\"Read\"") >= 1; }, 15s)) << portal.portal_log();
  // The desktop switches GTK's theme while the shell runs, as its settings daemon does.
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-theme-name", "Adwaita-dark", nullptr);
  EXPECT_TRUE(shows("dark"));
  g_object_set(settings, "gtk-theme-name", "Adwaita", nullptr);
  EXPECT_TRUE(shows("light"));
  settle();
  EXPECT_EQ(heard(), json::array({"dark", "light"}));
}

// The portal says "no preference", or has no such setting: GTK's own setting stands until the desktop
// states one.
class NoPreference : public ColourScheme, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoPreference, LeavesGtksOwnSettingUntilTheDesktopStatesOne) {
  gtk_prefers_dark();
  SettingsPortal portal({"--color-scheme", GetParam(), "--then", "2"});
  ASSERT_TRUE(portal.ready()) << portal.portal_log();
  follow();
  ASSERT_TRUE(spin_until([&] { return portal.count("\"call\":\"Read\"") >= 1; }, 15s)) << portal.portal_log();
  settle();
  EXPECT_TRUE(shows("dark"));
  EXPECT_EQ(heard(), json::array());

  portal.signal(SIGUSR1);
  EXPECT_TRUE(shows("light")) << portal.backend_log();
  EXPECT_EQ(heard(), json::array({"light"}));
}

INSTANTIATE_TEST_SUITE_P(ColourScheme, NoPreference, ::testing::Values("0", "none"));

// Whoever owns the portal's name may answer anything: reads that answer no value leave GTK's own
// setting standing, and GLib reports no misuse.
TEST_F(ColourScheme, APortalThatAnswersNothingLeavesGtksOwnSetting) {
  TempDir dir;
  Child rogue({std::string(FERROWAY_BIN_DIR) + "/fake-settings-portal", kPortalName, "--answer", "empty"}, {},
              dir.path / "rogue.out", dir.path / "rogue.err");
  ASSERT_TRUE(testing::eventually(
      [&] { return read_file(dir.path / "rogue.out").find("\"ready\":true") != std::string::npos; }, 30s))
      << read_file(dir.path / "rogue.err");
  int criticals = 0;
  const guint handler = g_log_set_handler(
      "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
        std::fprintf(stderr, "GLib: %s\n", message);
        ++*static_cast<int*>(count);
      },
      &criticals);

  gtk_prefers_dark();
  follow();
  ASSERT_TRUE(spin_until(
      [&] { return read_file(dir.path / "rogue.out").find("\"call\":\"ReadOne\"") != std::string::npos; },
      15s));
  settle();
  g_log_remove_handler("GLib", handler);
  EXPECT_EQ(criticals, 0);
  EXPECT_TRUE(shows("dark"));
  EXPECT_EQ(heard(), json::array());
}

TEST_F(ColourScheme, WithoutAPortalGtksOwnSettingAnswers) {
  // A session bus with nothing on it and nothing it can start.
  TempDir dir;
  std::ofstream(dir.path / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir="
      << dir.path.string()
      << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
         "<allow own=\"*\"/></policy></busconfig>\n";
  Child bus({"/usr/bin/dbus-daemon", "--config-file=" + (dir.path / "bus.conf").string(), "--nofork",
             "--print-address=1"},
            {}, dir.path / "address", dir.path / "bus.err");
  ASSERT_TRUE(testing::eventually([&] {
    return read_file(dir.path / "address").find('\n') != std::string::npos;
  })) << read_file(dir.path / "bus.err");
  std::string address = read_file(dir.path / "address");
  address.pop_back();
  const char* test_bus = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string session = test_bus ? test_bus : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  gtk_prefers_dark();
  follow();
  settle();
  EXPECT_TRUE(shows("dark"));
  EXPECT_EQ(heard(), json::array());
  setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
}

}  // namespace
}  // namespace ferroway::bridge_engine
