/*
 * Loads pages into real web views, calls the shell from their scripts through the bridge, and
 * checks the answer the page got together with the sender recorded for the message. What a call
 * may do depends on the document that sent it, by its own URL and its window's label, even while
 * the view already reports another URL. A call goes from page script to the backend, into the
 * engine's message log and on to the bridge, and the answer comes back while the test spins the
 * main loop. One Engine serves the whole process, so windows, pages and logged messages outlast a
 * test; tests that count messages clear the log first.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "integration/bridge/engine_fixture.h"

namespace ferroway::bridge_engine {
namespace {

// Used as the base URL of kPage, which is handed to the view as text, so the document has this
// origin without any request to the host.
constexpr const char* kRemoteUrl = "https://app.balvek.com/app";
// Loaded through the local scheme's handler, so its path must be a key of local_pages() or the
// answer is a 404.
constexpr const char* kLocalUrl = "fwlocal://localhost/index.html";
const std::string kPage = "<!doctype html><html><body><p>page</p></body></html>";

// The tests share one engine, so each loads the document it needs instead of relying on what the
// test before left in the window.
class PageBridge : public ::testing::Test {
 protected:
  // Runs before the first test's load; the scheme handler looks the path up at each request, so
  // tests can add further pages later.
  static void SetUpTestSuite() {
    local_pages()["/index.html"] = kPage;
    local_pages()["/slow.html"] = kPage;
  }
  // Refers to the process-wide engine; the first fixture object builds it and later ones find its
  // windows still open.
  Engine& engine = Engine::get();
};

// The whole result of invoke() for a command the permission check turns down: a rejection that
// names the command with its plugin prefix. Comparing the full text tells this refusal from an
// error raised after the check.
json refused(const std::string& command) {
  return {{"ok", false}, {"value", "Command " + command + " not allowed by ACL"}};
}

TEST_F(PageBridge, TheRemoteWebApplicationIsRefusedEverything) {
  engine.load("main", kRemoteUrl, kPage);
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"plugin:notification|notify", {{"options", {{"title", "hi"}}}}},
           {"plugin:event|emit", {{"event", "x"}}},
           {"plugin:opener|open_url", {{"url", "https://example.com/"}}},
           {"plugin:window|show", json::object()},
       }) {
    EXPECT_EQ(engine.invoke("main", command, args), refused(command));
  }
  // The log was not cleared here, so the last entry is the one to look at. It shows that the
  // refused call did reach the bridge and was judged by the remote URL.
  const auto sent = engine.messages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().sender_url, kRemoteUrl);
  EXPECT_EQ(sent.back().window_label, "main");
}

TEST_F(PageBridge, ALocalPageInMainIsGrantedWhatTheTableGrants) {
  engine.load("main", kLocalUrl);
  EXPECT_EQ(engine.invoke("main", "plugin:window|show"), json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(engine.invoke("main", "plugin:app|version"), json({{"ok", true}, {"value", "0.1.0"}}));
  EXPECT_EQ(engine.invoke("main", "plugin:window|title"), json({{"ok", true}, {"value", "main"}}));
  EXPECT_EQ(engine.invoke("main", "plugin:app|app_show"), refused("plugin:app|app_show"));
  EXPECT_EQ(engine.invoke("main", "plugin:deep-link|get_current"), refused("plugin:deep-link|get_current"));
  EXPECT_EQ(engine.invoke("main", "plugin:updater|check"), refused("plugin:updater|check"));
  // This command passes the permission check and fails afterwards, when no handler is found. The
  // text therefore differs from a refusal and has the bare name "new" without its plugin.
  EXPECT_EQ(engine.invoke("main", "plugin:menu|new"),
            json({{"ok", false}, {"value", "Command new not found"}}));
  // A permitted command with a number where a list belongs: the rejection names the argument, the
  // command and both types.
  EXPECT_EQ(engine.invoke("main", "plugin:path|join", {{"paths", 5}}),
            json({{"ok", false},
                  {"value", "invalid args `paths` for command `join`: type must be array, but is number"}}));
}

TEST_F(PageBridge, CallsMadeBeforeTheDocumentHasItsTokenAreAnswered) {
  // The page calls from its first script, before the shell has handed the document its token.
  local_pages()["/early.html"] =
      "<!doctype html><script>window.early = Promise.all([1, 2, 3].map(() => "
      "window.__FERROWAY_BRIDGE__.invoke('plugin:app|name')));</script>";
  engine.load("main", "fwlocal://localhost/early.html");
  // The page kept its promise on window, so the answers can be collected after the load. All three
  // calls must resolve, none lost or left waiting for the token.
  EXPECT_EQ(engine.run("main", "return await window.early;"), json({"Ferroway", "Ferroway", "Ferroway"}));
}

TEST_F(PageBridge, WindowCommandsAnswerFromTheRealWindow) {
  engine.load("main", kLocalUrl);
  // 400 by 300 is the size the engine gives each window it opens in window_settings().
  EXPECT_EQ(engine.invoke("main", "plugin:window|inner_size")["value"],
            json({{"width", 400}, {"height", 300}}));
  EXPECT_EQ(engine.invoke("main", "plugin:window|scale_factor")["value"], 1);
  EXPECT_EQ(engine.invoke("main", "plugin:window|is_decorated")["value"], true);
  EXPECT_EQ(engine.invoke("main", "plugin:webview|webview_size")["value"],
            json({{"width", 400}, {"height", 300}}));
  const json monitors = engine.invoke("main", "plugin:window|available_monitors")["value"];
  ASSERT_TRUE(monitors.is_array());
  ASSERT_FALSE(monitors.empty());
  EXPECT_GT(monitors[0]["size"]["width"].get<int>(), 0);
  // Holds when the window sits on the first monitor of the list, as it does on a display with just
  // one.
  EXPECT_EQ(engine.invoke("main", "plugin:window|current_monitor")["value"]["name"], monitors[0]["name"]);
}

TEST_F(PageBridge, ALocalPageInAnotherWindowIsRefused) {
  // Same page and URL as in "main", so the window label alone makes the difference:
  // "plugin:window|show" and "plugin:app|version" are granted there and refused here.
  engine.load("other", kLocalUrl);
  for (const char* command : {"plugin:window|show", "plugin:app|version", "plugin:event|listen"}) {
    EXPECT_EQ(engine.invoke("other", command), refused(command));
  }
}

TEST_F(PageBridge, PagesHaveOnlyTheOneGlobalAndNoHandler) {
  engine.load("main", kLocalUrl);
  // Evaluated in the page's own world. The message handler and the token do exist in the
  // "ferroway-bridge" world, which later tests use, so this checks that the two worlds stay apart.
  EXPECT_EQ(
      engine.run(
          "main",
          "return [typeof window.__FERROWAY_BRIDGE__, typeof window.webkit?.messageHandlers?.ferrowayBridge,"
          " typeof window.__fwBridgeDeliver, typeof window.__fwBridgeToken];"),
      json({"object", "undefined", "undefined", "undefined"}));
}

TEST_F(PageBridge, FramesCannotCallAsTheTopDocument) {
  // Two frames of other origins try every road to the shell and report what they found.
  const std::string frame_script = R"(<script>
    const tried = {};
    tried.api = typeof window.__FERROWAY_BRIDGE__;
    tried.handler = typeof window.webkit?.messageHandlers?.ferrowayBridge;
    try { top.document.dispatchEvent(new CustomEvent('ferroway-bridge:call',
            {detail: '1:{"id":1,"cmd":"plugin:window|hide","args":{}}'})); tried.dispatch = 'sent'; }
    catch (e) { tried.dispatch = 'blocked'; }
    try { top.__FERROWAY_BRIDGE__.invoke('plugin:window|hide'); tried.topApi = 'called'; }
    catch (e) { tried.topApi = 'blocked'; }
    parent.postMessage(JSON.stringify(tried), '*');
  </script>)";
  local_pages()["/frame.html"] = "<!doctype html>" + frame_script;
  std::string srcdoc;
  // The script becomes the value of a double-quoted srcdoc attribute, so a raw quote would end it
  // early. Each character is escaped once, in a single pass, so the "&" of a new entity is not
  // escaped again: <script> becomes &lt;script&gt;, which the HTML parser turns back.
  for (const char c : frame_script) {
    switch (c) {
      case '&':
        srcdoc += "&amp;";
        break;
      case '"':
        srcdoc += "&quot;";
        break;
      case '<':
        srcdoc += "&lt;";
        break;
      case '>':
        srcdoc += "&gt;";
        break;
      default:
        srcdoc += c;
    }
  }
  // The listener comes before the frames so that no report is missed. The first frame has another
  // host, hence another origin, though the scheme handler ignores the host and serves /frame.html
  // all the same. The second is sandboxed without allow-same-origin, which gives it an opaque
  // origin.
  local_pages()["/framed.html"] =
      "<!doctype html><script>window.reports = [];"
      "addEventListener('message', e => window.reports.push(JSON.parse(e.data)));</script>"
      "<iframe src='fwlocal://elsewhere/frame.html'></iframe>"
      "<iframe sandbox='allow-scripts' srcdoc=\"" +
      srcdoc + "\"></iframe>";
  engine.load("main", "fwlocal://localhost/framed.html");
  engine.clear_messages();
  // Waits up to 200 times 10 ms for both reports, then 100 ms more, so that a call slipping
  // through late would still show in the checks below.
  const json reports = engine.run("main", R"(
      for (let i = 0; i < 200 && window.reports.length < 2; i++) await new Promise(r => setTimeout(r, 10));
      await new Promise(r => setTimeout(r, 100));
      return window.reports;)");
  ASSERT_EQ(reports.size(), 2u) << reports;
  for (const auto& report : reports) {
    EXPECT_EQ(report["api"], "undefined") << report;
    EXPECT_EQ(report["handler"], "undefined") << report;
    EXPECT_EQ(report["dispatch"], "blocked") << report;
    EXPECT_EQ(report["topApi"], "blocked") << report;
  }
  for (const auto& message : engine.messages())
    EXPECT_EQ(message.body.find("window|hide"), std::string::npos);
  // The frames tried to hide the window, so its still being visible shows that neither attempt
  // took effect.
  EXPECT_TRUE(engine.invoke("main", "plugin:window|is_visible")["value"].get<bool>());
}

TEST_F(PageBridge, MessagesOfAReplacedDocumentAreDropped) {
  engine.load("main", kLocalUrl);
  engine.clear_messages();
  ASSERT_TRUE(engine.invoke("main", "plugin:app|name")["ok"].get<bool>());
  // The number the shell gave this document. The same number is the token that the document's
  // messages carry.
  const std::uint64_t old_document = engine.messages().at(0).document;
  engine.load("main", kLocalUrl);

  // The old document's token, posted from the bridge's own world as a lingering old script would.
  engine.clear_messages();
  // Builds the raw message by hand: token, a space, then the call as JSON. The caller must put a
  // declaration of token in front of it.
  const std::string post =
      "return await window.webkit.messageHandlers.ferrowayBridge.postMessage(token + ' ' + "
      "JSON.stringify({id: 1, cmd: 'plugin:app|name', args: {}}));";
  const json stale =
      engine.run("main", "const token = " + std::to_string(old_document) + ";" + post, "ferroway-bridge");
  // A dropped message gets an empty reply, seen here as null, and does not reach the handler that
  // fills the log.
  EXPECT_TRUE(stale.is_null()) << stale;
  EXPECT_TRUE(engine.messages().empty());

  // The same message with the current token is answered, so the drop above was due to the token
  // and not to the message's form. The reply is the raw text, before the page's API unpacks it.
  const json fresh =
      engine.run("main", "const token = globalThis.__fwBridgeToken;" + post, "ferroway-bridge");
  EXPECT_EQ(fresh, "1\"Ferroway\"");
  ASSERT_EQ(engine.messages().size(), 1u);
  // A new document gets a higher number than the one it replaced, so an old token cannot match it.
  EXPECT_GT(engine.messages()[0].document, old_document);
}

TEST_F(PageBridge, ADocumentRestoredByGoingBackCanCallAgain) {
  local_pages()["/a.html"] = "<!doctype html><p>a</p>";
  local_pages()["/b.html"] = "<!doctype html><p>b</p>";
  engine.load("main", "fwlocal://localhost/a.html");
  // A script variable is lost when a page is loaded afresh, so finding it again at the end proves
  // that the document itself was restored.
  engine.run("main", "window.marker = 'kept'; return 1;");
  ASSERT_TRUE(engine.invoke("main", "plugin:app|name")["ok"].get<bool>());
  engine.load("main", "fwlocal://localhost/b.html");
  ASSERT_TRUE(engine.invoke("main", "plugin:app|name")["ok"].get<bool>());

  WebKitWebView* view = engine.view("main");
  webkit_web_view_go_back(view);
  // The URI can change before the navigation is over, so both conditions are awaited before the
  // page is called.
  spin_until([&] {
    return std::string(webkit_web_view_get_uri(view)) == "fwlocal://localhost/a.html" &&
           !webkit_web_view_is_loading(view);
  });
  engine.clear_messages();
  EXPECT_EQ(engine.invoke("main", "plugin:app|name"), json({{"ok", true}, {"value", "Ferroway"}}));
  ASSERT_EQ(engine.messages().size(), 1u);
  EXPECT_EQ(engine.messages()[0].sender_url, "fwlocal://localhost/a.html");
  // The engine kept the document (the page cache) rather than loading it again: the old document
  // adopted a new token.
  EXPECT_EQ(engine.run("main", "return window.marker;"), "kept");
}

TEST_F(PageBridge, AClosedWindowIsForgotten) {
  engine.load("closing", kLocalUrl);
  engine.load("main", kLocalUrl);
  // Asks through the bridge from "main", so it reports the windows as a page sees them and needs a
  // local page loaded there.
  const auto has_closing = [&] {
    const json labels = engine.invoke("main", "plugin:window|get_all_windows")["value"];
    return std::find(labels.begin(), labels.end(), json("closing")) != labels.end();
  };
  ASSERT_TRUE(has_closing());
  // Native code still emitting to the gone page must be harmless.
  engine.bridge().events().listen_page("late", {"closing", "closing", 1}, 1, std::nullopt,
                                       engine.bridge().host());
  // Destroys the GTK window itself, as opposed to asking the backend to close it; the backend has
  // to notice on its own, which the next line waits for.
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(engine.view("closing"))));
  spin_until([&] { return !engine.backend().has_window("closing"); });
  // A condition that is never true just runs the main loop for the whole 100 ms, giving queued
  // work time to run before and after the emit.
  spin_until([] { return false; }, std::chrono::milliseconds(100));
  engine.bridge().events().emit("late", json("x"));
  spin_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_FALSE(has_closing());
  // "main" is permitted to ask about other windows, so the answer is a failed lookup of the label
  // and not a refusal.
  EXPECT_EQ(engine.invoke("main", "plugin:window|is_visible", {{"label", "closing"}}),
            json({{"ok", false}, {"value", "window not found"}}));
}

TEST_F(PageBridge, AFailedLoadLeavesNoTraceOnTheNextDocument) {
  // The engine's error page runs the bridge too, while the view reports the URL that failed.
  engine.load("main", "https://nonexistent.invalid/", {}, 2);
  engine.clear_messages();
  EXPECT_EQ(engine.invoke("main", "plugin:window|show"), refused("plugin:window|show"));
  ASSERT_EQ(engine.messages().size(), 1u);
  // The error page counts as about:blank, not as the failed address, so a URL that did not load
  // lends it no rights.
  EXPECT_EQ(engine.messages()[0].sender_url, "about:blank");

  engine.load("main", kLocalUrl);
  EXPECT_EQ(engine.invoke("main", "plugin:window|show"), json({{"ok", true}, {"value", nullptr}}));
}

// The shell's own navigation (not the page's) makes the web view report the new URL at once, while
// the old document still runs until the new one commits.
TEST_F(PageBridge, ARemotePageWhileTheShellLoadsALocalOneIsStillRemote) {
  engine.load("main", kRemoteUrl, kPage);
  engine.clear_messages();
  WebKitWebView* view = engine.view("main");
  platform::gtk::load_from_shell(view, "fwlocal://localhost/slow.html");  // answered after two seconds
  // 200 ms is well inside the two seconds of the slow page, so the view has taken on the new URL
  // while the old document is still the one running.
  spin_until([] { return false; }, std::chrono::milliseconds(200));
  ASSERT_EQ(std::string(webkit_web_view_get_uri(view)), "fwlocal://localhost/slow.html");

  // Were the view's URL used, this call would pass as one from a local page; the sender recorded
  // below is still the remote document.
  EXPECT_EQ(engine.invoke("main", "plugin:window|show"), refused("plugin:window|show"));
  ASSERT_EQ(engine.messages().size(), 1u);
  EXPECT_EQ(engine.messages()[0].sender_url, kRemoteUrl);
  // Lets the slow load finish, since the next test uses the same window.
  spin_until([&] { return !webkit_web_view_is_loading(view); });
}

TEST_F(PageBridge, ALocalPageWhileTheShellLoadsARemoteOneIsStillLocal) {
  // A server that accepts connections and never answers keeps the next load pending.
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  // The zeroed address leaves the port at 0, so the system picks a free one, which getsockname()
  // then reads back for the URL. No accept() is needed: the kernel completes the connection from
  // the listen queue, and the client then waits for a TLS answer that does not come.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(server, 4), 0);
  socklen_t length = sizeof(address);
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string pending_url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  engine.load("main", kLocalUrl);
  engine.clear_messages();
  WebKitWebView* view = engine.view("main");
  webkit_web_view_load_uri(view, pending_url.c_str());
  spin_until([] { return false; }, std::chrono::milliseconds(200));
  ASSERT_EQ(std::string(webkit_web_view_get_uri(view)), pending_url);

  // The reverse case: the view already shows the remote URL, yet the running local document keeps
  // its rights.
  EXPECT_EQ(engine.invoke("main", "plugin:app|name"), json({{"ok", true}, {"value", "Ferroway"}}));
  ASSERT_EQ(engine.messages().size(), 1u);
  EXPECT_EQ(engine.messages()[0].sender_url, kLocalUrl);
  // Cancel the pending load before the server goes, so no error page follows.
  webkit_web_view_stop_loading(view);
  spin_until([&] { return !webkit_web_view_is_loading(view); });
  // The socket must stay open until loading has stopped; closing it earlier would fail the load
  // and bring up the error page.
  close(server);
}

TEST_F(PageBridge, EventsReachPagesAndNativeListeners) {
  engine.load("main", kLocalUrl);
  std::atomic<int> heard{0};
  // Counts only a payload equal to {"n": 1}, so the later check covers the content as well as the
  // delivery.
  const auto id = engine.bridge().events().listen("page-ping", [&](const framework::Event& e) {
    if (e.payload == json{{"n", 1}}) heard++;
  });
  // The page listens before it emits, so its own event cannot be missed. "page-ping" goes to the
  // native listener and must not show up in seen, while "shell-ping" comes back to the page,
  // awaited for up to a second.
  const json got = engine.run("main", R"(
      const seen = [];
      await window.__FERROWAY_BRIDGE__.listen('shell-ping', e => seen.push(e.payload));
      await window.__FERROWAY_BRIDGE__.invoke('plugin:event|emit', {event: 'page-ping', payload: {n: 1}});
      await window.__FERROWAY_BRIDGE__.invoke('plugin:event|emit', {event: 'shell-ping', payload: 'a'});
      for (let i = 0; i < 100 && seen.length < 1; i++) await new Promise(r => setTimeout(r, 10));
      return seen;)");
  EXPECT_EQ(got, json({"a"}));
  EXPECT_EQ(heard.load(), 1);
  // The listener holds a reference to the local heard, and the bridge outlives this test, so it
  // must be removed before the test returns.
  engine.bridge().events().unlisten(id);

  // Native code emits to the page.
  engine.run("main",
             "window.fromShell = []; await window.__FERROWAY_BRIDGE__.listen('native', e => "
             "window.fromShell.push(e.payload));");
  engine.bridge().events().emit("native", json{{"url", "ferroway://x"}});
  // Delivery is not immediate, so the page is asked repeatedly; each question also runs the main
  // loop, which lets the event through.
  EXPECT_TRUE(spin_until([&] { return engine.run("main", "return window.fromShell.length;") == 1; }));
  EXPECT_EQ(engine.run("main", "return window.fromShell;"), json::array({{{"url", "ferroway://x"}}}));
}

TEST_F(PageBridge, ChannelMessagesArriveInOrderIncludingLargeOnes) {
  framework::Service probe;
  probe.name = "probe";
  // Runs when the page calls "plugin:probe|stream". The channel is built from the onEvent
  // argument, and an argument that is not a channel ends the call with that error.
  probe.commands["stream"] = [](const json& args,
                                framework::CommandContext& context) -> framework::CommandResult {
    auto channel = framework::args::channel(args, "onEvent", "stream", context);
    if (!channel) return channel.error();
    for (int i = 0; i < 20; ++i) {
      // Message 7 carries 200,000 characters between small ones, so a large message that took
      // longer to deliver would be overtaken and break the order.
      channel->send(i == 7 ? json{{"n", i}, {"big", std::string(200'000, 'b')}} : json{{"n", i}});
    }
    return json("sent");
  };
  // The engine's permission check admits "plugin:probe|" commands for local pages of "main", and
  // the bridge finds the service under this key.
  engine.extra_services["probe"] = std::move(probe);
  engine.load("main", kLocalUrl);
  // The answer may arrive before the last channel message, so the script waits up to three seconds
  // for all 20 before it returns both.
  const json got = engine.run("main", R"(
      const seen = [];
      const channel = new window.__FERROWAY_BRIDGE__.Channel(m => seen.push(m.big ? m.big.length : m.n));
      const answer = await window.__FERROWAY_BRIDGE__.invoke('plugin:probe|stream', {onEvent: channel});
      for (let i = 0; i < 300 && seen.length < 20; i++) await new Promise(r => setTimeout(r, 10));
      return {answer, seen};)");
  json expected = json::array();
  // The page notes the length of big where there is one and n otherwise, so the list reads 0 to 6,
  // 200000, then 8 to 19.
  for (int i = 0; i < 20; ++i) expected.push_back(i == 7 ? 200'000 : i);
  EXPECT_EQ(got["answer"], "sent");
  EXPECT_EQ(got["seen"], expected);
}

}  // namespace
}  // namespace ferroway::bridge_engine
