// A page's bridge lives exactly as long as its document: a download it starts leaves it working, a
// document restored from the back/forward cache hears its events again, and what the shell kept for a
// document goes when the next one commits, even if that one never calls.
#include "hardening_fixture.h"

namespace ferroway::bridge_engine {
namespace {

class DocumentLifetime : public Hardening {
 protected:
  static void SetUpTestSuite() {
    Hardening::SetUpTestSuite();
    local_pages()["/a.html"] = "<!doctype html><p>a</p>";
    local_pages()["/b.html"] = "<!doctype html><p>b</p>";
  }

  // Waits until the view shows url and has stopped loading.
  bool settled_on(const std::string& url) {
    WebKitWebView* view = engine.view("main");
    return spin_until([&] { return current_url() == url && !webkit_web_view_is_loading(view); });
  }
};

TEST_F(DocumentLifetime, ADownloadLeavesThePagesBridgeWorking) {
  WebKitWebContext* context = webkit_web_view_get_context(engine.view("main"));
  int downloads = 0;
  // Nothing needs to reach the disk: the download only has to start.
  const gulong started =
      g_signal_connect(context, "download-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer count) {
                         ++*static_cast<int*>(count);
                         webkit_download_cancel(download);
                       }),
                       &downloads);
  show_remote();
  ASSERT_EQ(engine.invoke("main", "plugin:window|show"), refused("plugin:window|show"));
  engine.run("main", "location.href = '/download'; return 1;");
  EXPECT_TRUE(spin_until([&] { return downloads > 0; }));
  idle(std::chrono::milliseconds(300));
  EXPECT_EQ(current_url(), remote_url());
  // Answered (refused as before), not dropped as if from a replaced document.
  const json answer = engine.run("main", R"(
      return await Promise.race([
          window.__FERROWAY_BRIDGE__.invoke('plugin:window|show').then(v => ({ok: true, v}), v => ({ok: false, v})),
          new Promise(done => setTimeout(() => done('no answer'), 5000))]);)");
  EXPECT_EQ(answer, json({{"ok", false}, {"v", "Command plugin:window|show not allowed by ACL"}}));
  g_signal_handler_disconnect(context, started);
}

TEST_F(DocumentLifetime, ADocumentBackFromTheCacheHearsItsEventsAgain) {
  engine.load("main", "fwlocal://localhost/a.html");
  engine.run("main", R"(
      window.marker = 'kept';
      window.heard = [];
      await window.__FERROWAY_BRIDGE__.listen('ping', e => window.heard.push(e.payload));
      return 1;)");
  engine.bridge().events().emit("ping", json(1));
  ASSERT_TRUE(spin_until([&] { return engine.run("main", "return window.heard.length;") == 1; }));

  engine.load("main", "fwlocal://localhost/b.html");
  webkit_web_view_go_back(engine.view("main"));
  ASSERT_TRUE(settled_on("fwlocal://localhost/a.html"));
  ASSERT_EQ(engine.run("main", "return window.marker;"), "kept") << "the engine loaded the page afresh";

  // The page registers its listeners again once it is shown; events reach it exactly as before.
  ASSERT_TRUE(spin_until([&] { return engine.bridge().events().page_listener_count() == 1; }));
  engine.bridge().events().emit("ping", json(2));
  EXPECT_TRUE(spin_until([&] { return engine.run("main", "return window.heard.length;") == 2; }));
  EXPECT_EQ(engine.run("main", "return window.heard;"), json({1, 2}));
}

TEST_F(DocumentLifetime, TheNextCommitDropsTheListenersOfTheDocumentItReplaced) {
  engine.load("main", "fwlocal://localhost/a.html");
  engine.run("main", "await window.__FERROWAY_BRIDGE__.listen('ping', () => {}); return 1;");
  ASSERT_EQ(engine.bridge().events().page_listener_count(), 1u);
  // The next document never calls.
  show_remote();
  EXPECT_EQ(engine.bridge().events().page_listener_count(), 0u);
}

}  // namespace
}  // namespace ferroway::bridge_engine
