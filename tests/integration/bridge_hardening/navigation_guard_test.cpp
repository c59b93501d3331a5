// A remote page cannot send the window to the local asset origin: not by location, a link, a form, a
// redirect of its server, or window.open. The window stays on the remote page, which stays refused.
#include <atomic>

#include "hardening_fixture.h"
#include "integration/assets/probe.h"

namespace ferroway::bridge_engine {
namespace {

constexpr const char* kLocalTarget = "fwlocal://localhost/index.html?from=page#x";

// Counts the view's commits and the loads the policy stopped, so a test can wait for the attempt to
// end either way.
class LoadWatch {
 public:
  explicit LoadWatch(WebKitWebView* view) : view_(view) {
    changed_ = g_signal_connect(view, "load-changed",
                                G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                                  auto* watch = static_cast<LoadWatch*>(self);
                                  if (e == WEBKIT_LOAD_COMMITTED) ++watch->commits;
                                  if (e == WEBKIT_LOAD_FINISHED) ++watch->finished;
                                }),
                                this);
    failed_ = g_signal_connect(
        view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
          ++static_cast<LoadWatch*>(self)->failures;
          return FALSE;
        }),
        this);
  }
  ~LoadWatch() {
    g_signal_handler_disconnect(view_, changed_);
    g_signal_handler_disconnect(view_, failed_);
  }
  int commits = 0;
  int finished = 0;
  int failures = 0;

 private:
  WebKitWebView* view_;
  gulong changed_;
  gulong failed_;
};

class NavigationGuard : public Hardening {};

TEST_F(NavigationGuard, ARemotePageCannotOpenTheLocalOrigin) {
  const std::string target = kLocalTarget;
  const std::string redirect = server().origin() + "/redirect?to=" + ferroway::testing::query_value(target);
  struct Attempt {
    const char* how;
    std::string script;
  };
  const Attempt attempts[] = {
      {"location", "location.href = " + json(target).dump() + ";"},
      {"link", "const a = document.createElement('a'); a.href = " + json(target).dump() +
                   "; document.body.appendChild(a); a.click();"},
      {"form", "const f = document.createElement('form'); f.method = 'get'; f.action = " +
                   json(target).dump() + "; document.body.appendChild(f); f.submit();"},
      {"redirect", "location.href = " + json(redirect).dump() + ";"},
      {"window.open", "window.open(" + json(target).dump() + ", '_self');"},
      {"new window", "window.open(" + json(target).dump() + ");"},
  };
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(attempt.how);
    show_remote();
    const std::string remote = current_url();
    ASSERT_EQ(remote, remote_url());
    LoadWatch watch(engine.view("main"));
    engine.run("main", attempt.script + " return 1;");
    // The attempt ends in a stopped load, or in nothing at all (a new window nobody creates).
    spin_until([&] { return watch.commits > 0 || watch.failures > 0; }, std::chrono::seconds(5));
    idle(std::chrono::milliseconds(300));
    EXPECT_EQ(watch.commits, 0);
    EXPECT_EQ(current_url(), remote);
    EXPECT_EQ(engine.invoke("main", "plugin:window|show"), refused("plugin:window|show"));
    EXPECT_EQ(engine.messages().back().sender_url, remote);
  }
  if (::testing::Test::HasFailure()) return;
  // The redirect was followed as far as the server.
  EXPECT_GE(server().requests_for("/redirect?to=" + ferroway::testing::query_value(target)), 1);
}

TEST_F(NavigationGuard, ALocalPageAndTheShellMayOpenLocalDocuments) {
  local_pages()["/second.html"] = "<!doctype html><p>second</p>";
  show_remote();
  // The shell's own load from a remote page.
  engine.load("main", "fwlocal://localhost/index.html");
  EXPECT_EQ(current_url(), "fwlocal://localhost/index.html");
  // A local page going on to another local document.
  LoadWatch watch(engine.view("main"));
  engine.run("main", "location.href = 'fwlocal://localhost/second.html'; return 1;");
  ASSERT_TRUE(spin_until([&] { return watch.finished > 0; }));
  EXPECT_EQ(current_url(), "fwlocal://localhost/second.html");
  EXPECT_EQ(engine.invoke("main", "plugin:window|show"), json({{"ok", true}, {"value", nullptr}}));
}

}  // namespace
}  // namespace ferroway::bridge_engine
