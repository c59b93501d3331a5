#pragma once

// The bridge's hold on one document of one web view: its resource table, the channel data it has yet
// to fetch, the application listeners it registered, and the way to send it messages. Shared by the
// calls of that page (on worker threads); closed when another document replaces it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "framework/bridge/bridge_host.h"
#include "framework/bridge/resource_table.h"

namespace ferroway::framework::bridge {

class PageLink {
 public:
  PageLink(PageAddress address, std::shared_ptr<BridgeHost> host);

  const PageAddress& address() const { return address_; }
  const std::shared_ptr<ResourceTable>& resources() const { return resources_; }

  // Any thread: one message to the page's bridge script.
  void send(std::string message) const;

  // Channel data too large to send inline waits here until the page fetches it (once).
  std::uint64_t hold(std::string data);
  std::optional<std::string> fetch(std::uint64_t id);

  // Listeners for application events ("register_listener"), by event name and channel number.
  void register_listener(std::string event, std::uint64_t channel);
  void remove_listener(const std::string& event, std::uint64_t channel);
  std::size_t listener_count() const;
  std::size_t held_count() const;

  // The document is gone: its held data and listeners are dropped, and whatever a command still
  // running for it holds or registers later is dropped too.
  void close();

 private:
  PageAddress address_;
  std::shared_ptr<BridgeHost> host_;
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::map<std::uint64_t, std::string> held_;
  std::uint64_t next_held_ = 1;
  std::set<std::pair<std::string, std::uint64_t>> listeners_;
};

}  // namespace ferroway::framework::bridge
