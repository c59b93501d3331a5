#include <gtest/gtest.h>

#include <cstdlib>

#include "unit/bridge/bridge_fixture.h"

namespace ferroway::framework::bridge::testing {
namespace {

using nlohmann::json;

class CoreServices : public BridgeFixture {
 protected:
  CoreServices() {
    WindowState main_window;
    main_window.label = "main";
    main_window.title = "Ferroway";
    main_window.visible = true;
    main_window.inner_size = {1280, 832};
    main_window.inner_position = {320, 124};
    main_window.monitor = "screen-0";
    host->windows["main"] = main_window;
    WindowState other;
    other.label = "second";
    host->windows["second"] = other;
    MonitorInfo monitor;
    monitor.name = "screen-0";
    monitor.size = {1920, 1080};
    monitor.primary = true;
    host->monitor_list = {monitor};
  }
};

TEST_F(CoreServices, AppAnswersFromTheConfiguration) {
  const std::pair<const char*, json> cases[] = {
      {"plugin:app|name", "Ferroway"},
      {"plugin:app|version", "0.1.0"},
      {"plugin:app|identifier", "com.balvek.ferroway"},
      {"plugin:app|ostrel_version", "0.1.0"},
      {"plugin:app|bundle_type", "msi"},
      {"plugin:app|supports_multiple_windows", true},
  };
  for (const auto& [command, expected] : cases) {
    const auto answer = call(command);
    EXPECT_TRUE(answer.ok) << command;
    EXPECT_EQ(answer.value, expected) << command;
  }
  ASSERT_TRUE(call("plugin:app|app_hide").ok);
  EXPECT_FALSE(host->windows["main"].visible);
  EXPECT_FALSE(host->windows["second"].visible);
  ASSERT_TRUE(call("plugin:app|app_show").ok);
  EXPECT_TRUE(host->windows["main"].visible);
}

TEST_F(CoreServices, WindowAnswersForTheCallersWindowOrTheLabelGiven) {
  EXPECT_EQ(call("plugin:window|title").value, "Ferroway");
  EXPECT_EQ(call("plugin:window|is_visible").value, true);
  EXPECT_EQ(call("plugin:window|inner_size").value, json({{"width", 1280}, {"height", 832}}));
  EXPECT_EQ(call("plugin:window|inner_position").value, json({{"x", 320}, {"y", 124}}));
  EXPECT_EQ(call("plugin:window|is_visible", {{"label", "second"}}).value, false);
  EXPECT_EQ(call("plugin:window|title", {{"label", "nope"}}).value, "window not found");
  EXPECT_EQ(call("plugin:window|get_all_windows").value, json({"main", "second"}));
  EXPECT_EQ(call("plugin:window|current_monitor").value["name"], "screen-0");
  EXPECT_EQ(call("plugin:window|primary_monitor").value["size"], json({{"width", 1920}, {"height", 1080}}));
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 100}, {"y", 100}}).value["name"], "screen-0");
  EXPECT_TRUE(call("plugin:window|monitor_from_point", {{"x", -5}, {"y", 100}}).value.is_null());
  EXPECT_EQ(call("plugin:window|cursor_position").value, json({{"x", 12}, {"y", 34}}));

  ASSERT_TRUE(call("plugin:window|hide").ok);
  EXPECT_FALSE(host->windows["main"].visible);
  ASSERT_TRUE(call("plugin:window|show").ok);
  EXPECT_TRUE(host->windows["main"].visible);
  ASSERT_TRUE(call("plugin:window|internal_toggle_maximize").ok);
  EXPECT_TRUE(host->windows["main"].maximized);
  ASSERT_TRUE(call("plugin:window|set_focus", {{"label", "second"}}).ok);
  EXPECT_TRUE(host->windows["second"].focused);

  EXPECT_EQ(call("plugin:webview|get_all_webviews").value,
            json::array({{{"label", "main"}, {"windowLabel", "main"}},
                         {{"label", "second"}, {"windowLabel", "second"}}}));
}

TEST_F(CoreServices, PathCommands) {
  setenv("HOME", "/home/tester", 1);
  setenv("XDG_CONFIG_HOME", "/home/tester/.config", 1);
  struct Case {
    const char* command;
    json args;
    json expected;
    bool ok = true;
  };
  const Case cases[] = {
      {"plugin:path|join", {{"paths", {"a", "b/", "../c"}}}, "a/c"},
      {"plugin:path|join", {{"paths", json::array()}}, "."},
      {"plugin:path|normalize", {{"path", "/x/./y/../z"}}, "/x/z"},
      {"plugin:path|dirname", {{"path", "/x/y/z.txt"}}, "/x/y"},
      {"plugin:path|dirname", {{"path", "/"}}, "path has no parent", false},
      {"plugin:path|extname", {{"path", "/x/y/z.tar.gz"}}, "gz"},
      {"plugin:path|extname", {{"path", "/x/y/z"}}, "path has no extension", false},
      {"plugin:path|basename", {{"path", "/x/y/z.txt"}}, "z.txt"},
      {"plugin:path|basename", {{"path", "/x/y/z.txt"}, {"ext", ".txt"}}, "z"},
      {"plugin:path|is_absolute", {{"path", "/x"}}, true},
      {"plugin:path|is_absolute", {{"path", "x"}}, false},
      {"plugin:path|resolve", {{"paths", {"/a", "b", "/c", "d"}}}, "/c/d"},
      {"plugin:path|resolve_directory", {{"directory", "home"}}, "/home/tester"},
      {"plugin:path|resolve_directory",
       {{"directory", "appConfig"}, {"path", "s.json"}},
       "/home/tester/.config/com.balvek.ferroway/s.json"},
      {"plugin:path|resolve_directory",
       {{"directory", "home"}, {"path", "../etc"}},
       "path must not leave the directory",
       false},
      {"plugin:path|resolve_directory",
       {{"directory", "home"}, {"path", "/etc"}},
       "path must be relative",
       false},
      {"plugin:path|resolve_directory", {{"directory", "nowhere"}}, "unknown directory nowhere", false},
      {"plugin:path|join", {{"paths", "a"}}, nullptr, false},
      {"plugin:path|normalize", json::object(), "command normalize missing required key path", false},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.command << " " << c.args;
    if (!c.expected.is_null()) {
      EXPECT_EQ(answer.value, c.expected) << c.command << " " << c.args;
    }
  }
}

}  // namespace
}  // namespace ferroway::framework::bridge::testing
