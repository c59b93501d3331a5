#pragma once

// The bridge's hold on one document of one web view: its resource table, the channel data it has yet
// to fetch, and the way to send it messages. Shared by the calls of that page (on worker threads).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

 private:
  PageAddress address_;
  std::shared_ptr<BridgeHost> host_;
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  std::mutex mutex_;
  std::map<std::uint64_t, std::string> held_;
  std::uint64_t next_held_ = 1;
};

}  // namespace ferroway::framework::bridge
