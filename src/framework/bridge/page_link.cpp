/*
 * Holds one document's pending channel data and event listeners under a single lock until close
 * empties both. Sending needs no lock, because no method here changes the address or the host.
 */
#include "framework/bridge/page_link.h"

namespace ferroway::framework::bridge {

PageLink::PageLink(PageAddress address, std::shared_ptr<BridgeHost> host)
    : address_(std::move(address)), host_(std::move(host)) {}

void PageLink::send(std::string message) const {
  if (host_) host_->send_to_page(address_, std::move(message));
}

std::uint64_t PageLink::hold(std::string data) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_held_++;
  // After close an id is still handed out but nothing is stored, so a later fetch of it finds
  // nothing.
  if (!closed_) held_.emplace(id, std::move(data));
  return id;
}

std::optional<std::string> PageLink::fetch(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = held_.find(id);
  if (it == held_.end()) return std::nullopt;
  std::string data = std::move(it->second);
  held_.erase(it);
  return data;
}

void PageLink::register_listener(std::string event, std::uint64_t channel) {
  std::lock_guard lock(mutex_);
  // The set keeps a repeated event and channel pair once, so a single removal undoes it.
  if (!closed_) listeners_.emplace(std::move(event), channel);
}

void PageLink::remove_listener(const std::string& event, std::uint64_t channel) {
  std::lock_guard lock(mutex_);
  listeners_.erase({event, channel});
}

std::size_t PageLink::listener_count() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

std::size_t PageLink::held_count() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

void PageLink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  held_.clear();
  listeners_.clear();
}

}  // namespace ferroway::framework::bridge
