#pragma once

// A bridge for tests that make one call at a time: its worker tasks and main-thread work wait in one
// queue, and a call runs them all before it returns the answer.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "framework/bridge/bridge.h"

namespace ferroway::testing {

struct QueuedBridge {
  std::deque<std::function<void()>> queue;
  std::unique_ptr<framework::bridge::Bridge> bridge;
  // Copies of the services that run on threads of their own, made to run on the queue instead.
  std::map<std::string, framework::Service, std::less<>> queued_services;

  // Builds the bridge from `setup` with this queue as both of its runners, and as every service's.
  void build(framework::bridge::BridgeSetup setup) {
    setup.services = [this, lookup = std::move(setup.services)](std::string_view name) {
      const framework::Service* found = lookup ? lookup(name) : nullptr;
      if (found == nullptr || !found->runner) return found;
      framework::Service& copy = queued_services[std::string(name)];
      copy = *found;
      copy.runner = nullptr;
      return static_cast<const framework::Service*>(&copy);
    };
    setup.spawn = [this](std::function<void()> task) { queue.push_back(std::move(task)); };
    setup.post_main = [this](std::function<void()> work) { queue.push_back(std::move(work)); };
    bridge = std::make_unique<framework::bridge::Bridge>(std::move(setup));
  }

  // Calls `command` with `args` from a page at `url` in `window`: {answered ok, the answer}.
  std::pair<bool, nlohmann::json> call(const std::string& command, const std::string& url,
                                       const nlohmann::json& args = nlohmann::json::object(),
                                       const std::string& window = "main") {
    std::pair<bool, nlohmann::json> answer{false, nullptr};
    const std::string body = nlohmann::json{{"id", 1}, {"cmd", command}, {"args", args}}.dump();
    bridge->handle(framework::PageMessage{window, window, url, body, 1},
                   [&](bool ok, const std::string& text) {
                     answer = {ok, nlohmann::json::parse(text)};
                   });
    while (!queue.empty()) {
      auto next = std::move(queue.front());
      queue.pop_front();
      next();
    }
    return answer;
  }
};

}  // namespace ferroway::testing
