#pragma once

// Application events: named JSON messages that pages and native code emit and listen to. Native
// listeners hear every event of the application (the deep-link handler listens to
// "deep-link://new-url"); a page listener belongs to one document and is dropped with it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "framework/bridge/bridge_host.h"

namespace ferroway::framework {

struct Event {
  std::uint64_t id = 0;  // the listener's number
  std::string name;
  nlohmann::json payload;
};
using EventListener = std::function<void(const Event&)>;

// Names are letters, digits and "-", "/", ":", "_" (so "deep-link://new-url" is one).
bool is_valid_event_name(std::string_view name);
inline constexpr std::string_view kInvalidEventName = "invalid event name";

class EventBus {
 public:
  // Native listener for the whole application; called on the emitting thread.
  std::uint64_t listen(std::string name, EventListener listener);
  void unlisten(std::uint64_t id);

  // A page's listener: events reach the page's callback through its bridge script. target is the
  // label the page listens on (nothing: everything emitted to any label).
  std::uint64_t listen_page(std::string name, const bridge::PageAddress& page, std::uint64_t callback,
                            std::optional<std::string> target, std::shared_ptr<bridge::BridgeHost> host);
  // Only the document that registered it may remove it; true when removed.
  bool unlisten_page(std::string_view name, std::uint64_t id, const bridge::PageAddress& page);
  // Drops the listeners of the web view's documents older than page.document.
  void drop_replaced(const bridge::PageAddress& page);

  // Any thread. emit reaches every listener; emit_to the native listeners and the page listeners of
  // the window or web view labelled target (or listening on that label).
  void emit(std::string_view name, const nlohmann::json& payload);
  void emit_to(std::string_view target, std::string_view name, const nlohmann::json& payload);

  std::size_t page_listener_count() const;

 private:
  struct PageListener {
    bridge::PageAddress page;
    std::uint64_t callback = 0;
    std::optional<std::string> target;
    std::shared_ptr<bridge::BridgeHost> host;
  };
  struct Entry {
    std::string name;
    EventListener native;              // set for native listeners
    std::optional<PageListener> page;  // set for page listeners
  };
  void dispatch(std::string_view name, const nlohmann::json& payload, const std::string* target);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t next_id_ = 1;
};

}  // namespace ferroway::framework
