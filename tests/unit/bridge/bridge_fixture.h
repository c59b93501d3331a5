#pragma once

// A bridge wired to a fake host, a permission check from a small table, and runners that queue work
// so a test can see which thread (worker or main) each step would run on.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "framework/bridge/bridge.h"
#include "framework/bridge/core/core_services.h"
#include "framework/bridge/texts.h"
#include "unit/bridge/fake_host.h"

namespace ferroway::framework::bridge::testing {

struct Answer {
  bool ok = false;
  nlohmann::json value;
};

class BridgeFixture : public ::testing::Test {
 protected:
  BridgeFixture() {
    host = std::make_shared<FakeHost>();
    BridgeSetup setup;
    // Grants: commands in `granted`, for window "main" and local pages only.
    setup.acl = [this](std::string_view command, const Caller& caller) -> Result<CommandScope> {
      acl_calls++;
      const bool admitted = granted.count(std::string(command)) && caller.window_label == "main" &&
                            caller.page_url.starts_with("fwlocal://localhost/");
      if (!admitted) return Error{texts::not_allowed_by_acl(command)};
      return scope;
    };
    // Denials: commands in `denied`, for every caller.
    setup.denied = [this](std::string_view command, const Caller&) {
      return denied.count(std::string(command)) > 0;
    };
    setup.services = [this](std::string_view name) -> const Service* {
      const auto it = services.find(std::string(name));
      return it == services.end() ? nullptr : &it->second;
    };
    setup.spawn = [this](std::function<void()> task) { workers.push_back(std::move(task)); };
    setup.post_main = [this](std::function<void()> work) { main.push_back(std::move(work)); };
    setup.host = host;
    bridge = std::make_unique<Bridge>(std::move(setup));
    add_core_services(*bridge, AppInfo{"Ferroway", "0.1.0", "com.balvek.ferroway", "0.1.0", "msi"});
  }

  // Runs the queued worker tasks and then the main-thread work until both queues are empty.
  void drain() {
    while (!workers.empty() || !main.empty()) {
      while (!workers.empty()) {
        auto task = std::move(workers.front());
        workers.pop_front();
        task();
      }
      while (!main.empty()) {
        auto work = std::move(main.front());
        main.pop_front();
        work();
      }
    }
  }

  // Sends one raw message body and returns the answer once everything queued has run.
  std::optional<Answer> send_raw(const std::string& body,
                                 const std::string& url = "fwlocal://localhost/index.html",
                                 const std::string& window = "main", std::uint64_t document = 1) {
    std::optional<Answer> answer;
    int replies = 0;
    bridge->handle(PageMessage{window, window, url, body, document}, [&](bool ok, const std::string& json) {
      ++replies;
      answer = Answer{ok, nlohmann::json::parse(json)};
    });
    drain();
    EXPECT_LE(replies, 1) << "a call is settled at most once";
    return answer;
  }

  Answer call(const std::string& command, const nlohmann::json& args = nlohmann::json::object(),
              const std::string& url = "fwlocal://localhost/index.html", const std::string& window = "main",
              std::uint64_t document = 1) {
    granted.insert(command);
    auto answer = send_raw(nlohmann::json{{"id", next_id++}, {"cmd", command}, {"args", args}}.dump(), url,
                           window, document);
    EXPECT_TRUE(answer.has_value()) << command << " was never answered";
    return answer.value_or(Answer{});
  }

  std::shared_ptr<FakeHost> host;
  std::unique_ptr<Bridge> bridge;
  std::set<std::string> granted;
  std::set<std::string> denied;
  std::map<std::string, Service> services;
  CommandScope scope;
  int acl_calls = 0;
  std::deque<std::function<void()>> workers;
  std::deque<std::function<void()>> main;
  std::uint64_t next_id = 1;
};

}  // namespace ferroway::framework::bridge::testing
