// Popup windows under mutter, clicked for real: a sign-in popup of another origin talks to its opener
// and closes itself, and its cookie counts in the main window; a popup shows its own page and title,
// no call of its pages is answered and it never shows the local origin; requests without a gesture,
// and links the external-link script takes over, open nothing.
#include <gtest/gtest.h>

#include "integration/assets/probe.h"
#include "integration/hotkey/desktop_input.h"
#include "integration/window_manager/window_manager.h"

namespace ferroway::testing {
namespace {

constexpr const char* kLocalPage = "fwlocal://localhost/index.html";

std::function<bool(const json&)> page_is(const std::string& page) {
  return [page](const json& r) { return r.value("page", "") == page; };
}

class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view.ok());
    ASSERT_TRUE(eventually([&] { return view.managed(); }, 60s)) << mutter.log();
  }

  // The shell on the app page with the given switches, once a click on it would land.
  void start(const std::string& app_url) {
    const std::size_t before = server.reports().size();
    shell->start(app_url, server.origin() + "/app?panel=tavon");
    shell_pid = shell->child->pid();
    ASSERT_TRUE(report_after(before, "cover", 60s)) << shell->stderr_text();
    ASSERT_TRUE(eventually([&] { return (main = view.client_of(pid())).has_value(); })) << mutter.log();
  }
  std::string app(std::string_view name, std::string_view value) const {
    return with(server.origin() + "/app", name, value);
  }
  pid_t pid() const { return shell_pid; }
  // A real click into the main window's page.
  void click() { ASSERT_TRUE(xdotool("mousemove --window " + std::to_string(*main) + " 300 300 click 1")); }
  int windows() { return view.clients_of(pid()); }
  // The shell's managed window other than the main one.
  std::optional<Window> popup() {
    for (const Window w : view.clients()) {
      if (w != *main && pid_of(w) == pid()) return w;
    }
    return std::nullopt;
  }
  pid_t pid_of(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t found = -1;
    if (XGetWindowProperty(view.display(), w, XInternAtom(view.display(), "_NET_WM_PID", False), 0, 1, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data && items == 1 && format == 32) {
      found = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return found;
  }
  // The first report of that page after the first `after` reports.
  std::optional<json> report_after(std::size_t after, const std::string& page,
                                   std::chrono::milliseconds timeout = 30s) {
    std::optional<json> found;
    eventually(
        [&] {
          const auto all = server.reports();
          for (std::size_t i = after; i < all.size(); ++i) {
            if (all[i].value("page", "") == page) found = all[i];
          }
          return found.has_value();
        },
        timeout);
    return found;
  }
  // What the close button does: the window manager asks the client to close the window.
  void request_close(Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(view.display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(view.display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(view.display(), w, False, NoEventMask, &event);
    XFlush(view.display());
  }
  std::string title(Window w) { return view.text_property(w, "_NET_WM_NAME"); }

  Mutter mutter;
  WmView view;
  StandIn server;
  StandIn provider;  // another origin: the same host on another port
  std::unique_ptr<ShellProcess> shell = std::make_unique<ShellProcess>();
  pid_t shell_pid = -1;
  std::optional<Window> main;
};

TEST_F(Popups, ASignInPopupOfAnotherOriginAnswersItsOpenerClosesAndItsCookieCounts) {
  const std::string callback = with(server.origin() + "/popup", "signin", "token-7");
  start(app("open", with(provider.origin() + "/popup", "next", callback)));
  click();

  // The provider's page, in a popup that knows its opener.
  const auto at_provider = provider.wait_report(page_is("popup"));
  ASSERT_TRUE(at_provider) << shell->stderr_text();
  EXPECT_EQ((*at_provider)["opener"], true);

  // Back on the app's origin the popup posts to its opener and closes itself.
  const auto message = server.wait_report(page_is("opener-message"));
  ASSERT_TRUE(message) << shell->stderr_text();
  EXPECT_EQ((*message)["origin"], server.origin());
  EXPECT_EQ((*message)["data"]["signin"], "token-7");
  EXPECT_TRUE(eventually([&] { return windows() == 1; })) << windows();

  // The main window's next request carries the cookie the popup set.
  std::string cookie;
  EXPECT_TRUE(eventually([&] {
    for (const auto& e : server.journal()) {
      if (e.value("path", "") == "/signed-in") cookie = e.value("cookie", "");
    }
    return !cookie.empty();
  }));
  EXPECT_NE(cookie.find("signin=token-7"), std::string::npos) << cookie;
  EXPECT_FALSE(shell->child->status().has_value());
}

TEST_F(Popups, ASameHostPopupShowsItsPageAndTitleAtItsSizeAnswersNoCallAndEndsWithTheProgram) {
  start(with(app("open", with(server.origin() + "/popup", "title", "Segunda ventana")), "features",
             "width=500,height=400,left=40,top=30"));
  click();
  const auto opened = server.wait_report(page_is("opened"));
  ASSERT_TRUE(opened) << shell->stderr_text();
  EXPECT_EQ((*opened)["ok"], true);

  std::optional<Window> shown;
  ASSERT_TRUE(eventually([&] { return (shown = popup()) && title(*shown) == "Segunda ventana"; }))
      << windows() << " " << (shown ? title(*shown) : "");
  EXPECT_EQ(title(*main), "Ferroway");
  XWindowAttributes size{};
  ASSERT_TRUE(XGetWindowAttributes(view.display(), *shown, &size));
  EXPECT_EQ(size.width, 500);
  EXPECT_EQ(size.height, 400);

  // Its page reaches no message handler, and no call it makes, by the page API or the transport's
  // events, is answered: the main window's would be (refused, its origin being remote).
  const auto found = server.wait_report(page_is("popup"));
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["opener"], true);
  EXPECT_EQ((*found)["handler"], false);
  const auto calls = server.wait_report(page_is("popup-bridge"));
  ASSERT_TRUE(calls);
  EXPECT_EQ((*calls)["answers"], json::array()) << calls->dump();

  // Closing the main window ends the program, the popup with it.
  request_close(*main);
  EXPECT_TRUE(shell->child->wait_exit(60s).has_value()) << shell->stderr_text();
  EXPECT_TRUE(eventually([&] { return windows() == 0; }));
}

TEST_F(Popups, NoPopupShowsTheLocalOrigin) {
  struct Case {
    const char* how;
    std::string open;  // what the click opens: the local origin, or a page that then goes there
    bool popup_opens;
  };
  const Case cases[] = {
      {"window.open", kLocalPage, false},
      {"location", with(server.origin() + "/popup", "next", kLocalPage), true},
      {"redirect",
       with(server.origin() + "/popup", "next", with(server.origin() + "/redirect", "to", kLocalPage)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    shell = std::make_unique<ShellProcess>();
    const std::size_t before = server.reports().size();
    start(app("open", c.open));
    click();
    const auto opened = report_after(before, "opened");
    ASSERT_TRUE(opened) << shell->stderr_text();
    EXPECT_EQ((*opened)["ok"], c.popup_opens);
    if (c.popup_opens) {
      // The popup's own page is still there after the attempt, and still its title.
      const auto stayed = report_after(before, "popup-stayed");
      ASSERT_TRUE(stayed) << shell->stderr_text();
      EXPECT_EQ((*stayed)["href"].get<std::string>().rfind("https:", 0), 0u) << stayed->dump();
      std::optional<Window> shown = popup();
      ASSERT_TRUE(shown);
      EXPECT_EQ(title(*shown), "Balvek stand-in popup");
    } else {
      std::this_thread::sleep_for(1500ms);
      EXPECT_EQ(windows(), 1);
    }
    shell.reset();
    ASSERT_TRUE(eventually([&] { return windows() == 0; }));
  }
}

TEST_F(Popups, RequestsWithoutAGestureAndExternalLinksOpenNothing) {
  const std::string target = with(server.origin() + "/popup", "title", "nunca");
  struct Case {
    const char* how;
    std::string app_url;
  };
  const Case cases[] = {
      {"window.open at load", app("open-now", target)},
      {"target=_blank https link", app("blank", target)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    shell = std::make_unique<ShellProcess>();
    start(c.app_url);
    click();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(windows(), 1);
    EXPECT_EQ(server.requests_for("/popup?title=nunca"), 0);
    shell.reset();
    ASSERT_TRUE(eventually([&] { return windows() == 0; }));
  }
  // The load-time window.open was made, and refused.
  const auto opened = server.wait_report(page_is("opened"));
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["gesture"], false);
  EXPECT_EQ((*opened)["ok"], false);
}

}  // namespace
}  // namespace ferroway::testing
