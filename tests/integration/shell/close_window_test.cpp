// Closing the MainWindow ends the program, and what the page stored just before is kept for the
// next run.
#include <gtest/gtest.h>

#include "desktop_view.h"
#include "harness.h"

namespace ferroway::testing {
namespace {

TEST(CloseWindow, EndsTheProgramAndKeepsCookiesAndLocalStorage) {
  StandIn server;
  TempDir data;
  X11View x;
  ASSERT_TRUE(x.ok());

  ShellProcess first;
  first.start(server.origin() + "/app?store=kept-42", server.origin() + "/app?panel=tavon", data.path);
  ASSERT_TRUE(server.wait_report([](const json& r) { return r["page"] == "app" && r["local"] == "kept-42"; }))
      << first.stderr_text();
  std::optional<TopLevel> window;
  ASSERT_TRUE(eventually([&] { return (window = x.window_of(first.child->pid())).has_value(); }));
  x.request_close(window->id);
  EXPECT_EQ(first.child->wait_exit(), 0) << first.stderr_text();

  ShellProcess second;
  second.start(server.origin() + "/app?next-run", server.origin() + "/app?panel=tavon", data.path);
  const auto report = server.wait_report([](const json& r) {
    return r["page"] == "app" && r["href"].get<std::string>().ends_with("?next-run");
  });
  ASSERT_TRUE(report) << second.stderr_text();
  EXPECT_EQ((*report)["local"], "kept-42");
  EXPECT_NE((*report)["cookie"].get<std::string>().find("standin=kept-42"), std::string::npos)
      << report->dump();
  EXPECT_TRUE(fs::exists(data.path / "com.balvek.ferroway"));
}

}  // namespace
}  // namespace ferroway::testing
