// The link-click script in the real engine, with the real "opener" service and the built-in
// permission table; a recording ShellOpen stands in for the desktop. Each case clicks a link (through
// a span inside it, so the link is found on the event's path) and reports whether the script took
// the click; what reached the desktop is compared at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "config/shell_config.h"
#include "integration/bridge/engine_fixture.h"
#include "integration/opener/opener_service.h"
#include "integration/os/shell_open.h"

namespace ferroway::bridge_engine {
namespace {

class RecordingShellOpen : public integration::ShellOpen {
 public:
  Result<void> open(const std::string& target) override {
    std::lock_guard lock(mutex);
    opened.push_back(target);
    return {};
  }
  Result<void> open_with(const std::string& program, const std::string& parameters) override {
    std::lock_guard lock(mutex);
    opened.push_back(program + " " + parameters);
    return {};
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return opened;
  }
  std::mutex mutex;
  std::vector<std::string> opened;
};

// The page: clickCase(spec) builds the link, clicks it and says whether the click was cancelled by
// the time the page's own window listener (added after the script's) saw it. That listener then
// cancels every click, so no case navigates the page away.
const std::string kPage = R"(<!doctype html><html><body><div id="cases"></div><script>
  let lastPrevented = null;
  window.addEventListener('click', (e) => { lastPrevented = e.defaultPrevented; e.preventDefault(); });
  window.clickCase = (spec) => {
    const host = document.createElement('div');
    document.getElementById('cases').appendChild(host);
    const root = spec.shadow ? host.attachShadow({mode: 'open'}) : host;
    const link = document.createElement('a');
    if (spec.href !== undefined) link.setAttribute('href', spec.href);
    if (spec.target !== undefined) link.setAttribute('target', spec.target);
    const inner = document.createElement('span');
    inner.textContent = 'link';
    link.appendChild(inner);
    root.appendChild(link);
    if (spec.pagePrevents) link.addEventListener('click', (e) => e.preventDefault());
    lastPrevented = null;
    const clicked = spec.outside ? host : inner;
    clicked.dispatchEvent(new MouseEvent('click', Object.assign(
        {bubbles: true, cancelable: true, composed: true, button: 0}, spec.event || {})));
    return lastPrevented;
  };
</script></body></html>)";

constexpr const char* kLocalUrl = "fwlocal://localhost/links.html";

class ClickScript : public ::testing::Test {
 protected:
  static std::shared_ptr<RecordingShellOpen>& shell() {
    static auto* made = new std::shared_ptr<RecordingShellOpen>(std::make_shared<RecordingShellOpen>());
    return *made;
  }

  static void SetUpTestSuite() {
    local_pages()["/links.html"] = kPage;
    Engine& engine = Engine::get();
    if (engine.extra_services.count("opener")) return;
    integration::DesktopOs os;
    os.shell_open = shell();
    ASSERT_TRUE(
        engine.open_main_with_service(integration::make_opener_service(config::build_shell_config(), os)));
  }

  // Whether the click was cancelled before the page's own window listener saw it.
  bool click(const json& spec) {
    return engine.run("main", "return window.clickCase(" + spec.dump() + ");") == true;
  }

  // Waits until url reached the desktop; returns everything that did.
  std::vector<std::string> opened_until(const std::string& url) {
    spin_until([&] {
      const auto seen = shell()->seen();
      return std::find(seen.begin(), seen.end(), url) != seen.end();
    });
    return shell()->seen();
  }

  Engine& engine = Engine::get();
};

TEST_F(ClickScript, OpensQualifyingLinksOutsideAndLeavesTheRestToTheWebView) {
  engine.load("main", kLocalUrl);
  struct Case {
    const char* name;
    json spec;
    bool cancelled;  // by the time the page's window listener saw it
  };
  const auto blank = [](const std::string& href, json extra = json::object()) {
    json spec = {{"href", href}, {"target", "_blank"}};
    spec.update(extra);
    return spec;
  };
  const std::vector<Case> cases = {
      {"target _blank", blank("https://example.com/1"), true},
      {"http", blank("http://example.com/2"), true},
      {"mailto", blank("mailto:someone@example.com?subject=3"), true},
      {"tel", blank("tel:+34600000004"), true},
      {"inside a shadow tree", blank("https://example.com/5", {{"shadow", true}}), true},
      {"no target, Ctrl", {{"href", "https://example.com/6"}, {"event", {{"ctrlKey", true}}}}, true},
      {"no target, Shift", {{"href", "https://example.com/7"}, {"event", {{"shiftKey", true}}}}, true},
      {"relative href", blank("/relative?8"), false},  // fwlocal: is not one of the four
      {"no target", {{"href", "https://example.com/no"}}, false},
      {"target _BLANK", {{"href", "https://example.com/no"}, {"target", "_BLANK"}}, false},
      {"target other", {{"href", "https://example.com/no"}, {"target", "other"}}, false},
      {"Alt", blank("https://example.com/no", {{"event", {{"altKey", true}}}}), false},
      {"Meta", blank("https://example.com/no", {{"event", {{"metaKey", true}}}}), false},
      {"Meta with Ctrl",
       {{"href", "https://example.com/no"}, {"event", {{"metaKey", true}, {"ctrlKey", true}}}},
       false},
      {"middle button", blank("https://example.com/no", {{"event", {{"button", 1}}}}), false},
      {"right button", blank("https://example.com/no", {{"event", {{"button", 2}}}}), false},
      {"cancelled by the page first", blank("https://example.com/no", {{"pagePrevents", true}}), true},
      {"no href", {{"target", "_blank"}}, false},
      {"outside any link", blank("https://example.com/no", {{"outside", true}}), false},
      {"ftp", blank("ftp://example.com/no"), false},
      {"javascript", blank("javascript:void(0)"), false},
      {"data", blank("data:text/plain,no"), false},
      {"own scheme", blank("ferroway://no"), false},
      {"file", blank("file:///etc/hostname"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(click(c.spec), c.cancelled) << c.name;

  // A last one to wait for: the calls run side by side, so they may arrive in any order.
  EXPECT_TRUE(click(blank("https://example.com/last")));
  auto opened = opened_until("https://example.com/last");
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/2", "https://example.com/1",
                                              "https://example.com/5", "https://example.com/6",
                                              "https://example.com/7", "https://example.com/last",
                                              "mailto:someone@example.com?subject=3", "tel:+34600000004"}));
}

TEST_F(ClickScript, TheWebApplicationsClickIsCancelledAndRefused) {
  engine.load("main", "https://app.balvek.com/app", kPage);
  engine.clear_messages();
  EXPECT_TRUE(click({{"href", "https://example.com/remote"}, {"target", "_blank"}}));
  // The call was made and refused by the table; the desktop never heard of it.
  ASSERT_TRUE(spin_until([&] {
    for (const auto& m : engine.messages()) {
      if (m.body.find("plugin:opener|open_url") != std::string::npos) return true;
    }
    return false;
  }));
  engine.load("main", kLocalUrl);
  EXPECT_TRUE(click({{"href", "https://example.com/local"}, {"target", "_blank"}}));
  const auto opened = opened_until("https://example.com/local");
  EXPECT_NE(std::find(opened.begin(), opened.end(), "https://example.com/local"), opened.end());
  EXPECT_EQ(std::find(opened.begin(), opened.end(), "https://example.com/remote"), opened.end());
}

}  // namespace
}  // namespace ferroway::bridge_engine
