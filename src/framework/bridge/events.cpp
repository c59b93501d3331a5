/*
 * Keeps native and page listeners in one map and delivers named events to them. Both kinds draw
 * ids from one counter, and the map is ordered by id, so within each kind delivery follows
 * registration. Both emit calls end in dispatch, which copies the matching listeners under the
 * lock and then calls the native ones before messaging the pages.
 */
#include "framework/bridge/events.h"

#include <vector>

namespace ferroway::framework {

// Listening and emitting do not call this check themselves, so a caller taking names from a page
// must do it first. The ranges are plain ASCII, so the result does not depend on the locale.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::uint64_t EventBus::listen(std::string name, EventListener listener) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  entries_.emplace(id, Entry{std::move(name), std::move(listener), std::nullopt});
  return id;
}

void EventBus::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  // An id that belongs to a page listener is left alone; those go through unlisten_page, which
  // checks the owner.
  if (it != entries_.end() && it->second.native) entries_.erase(it);
}

std::uint64_t EventBus::listen_page(std::string name, const bridge::PageAddress& page, std::uint64_t callback,
                                    std::optional<std::string> target,
                                    std::shared_ptr<bridge::BridgeHost> host) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  entries_.emplace(
      id, Entry{std::move(name), nullptr, PageListener{page, callback, std::move(target), std::move(host)}});
  return id;
}

bool EventBus::unlisten_page(std::string_view name, std::uint64_t id, const bridge::PageAddress& page) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end() || !it->second.page || it->second.name != name) return false;
  const auto& owner = it->second.page->page;
  if (owner.webview_label != page.webview_label || owner.document != page.document) return false;
  entries_.erase(it);
  return true;
}

void EventBus::drop_replaced(const bridge::PageAddress& page) {
  std::lock_guard lock(mutex_);
  // Only older documents are dropped, so a late call cannot remove a newer page's listeners: with
  // page.document 5, those of 3 and 4 go while 5 and 6 stay. Native entries have no page and
  // survive.
  std::erase_if(entries_, [&](const auto& item) {
    const auto& listener = item.second.page;
    return listener && listener->page.webview_label == page.webview_label &&
           listener->page.document < page.document;
  });
}

void EventBus::emit(std::string_view name, const nlohmann::json& payload) {
  dispatch(name, payload, nullptr);
}

void EventBus::emit_to(std::string_view target, std::string_view name, const nlohmann::json& payload) {
  const std::string label(target);
  dispatch(name, payload, &label);
}

std::size_t EventBus::page_listener_count() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [id, entry] : entries_) count += entry.page ? 1 : 0;
  return count;
}

void EventBus::dispatch(std::string_view name, const nlohmann::json& payload, const std::string* target) {
  // Listeners run outside the lock, so they may listen, unlisten and emit themselves.
  std::vector<std::pair<std::uint64_t, EventListener>> natives;
  std::vector<std::pair<std::uint64_t, PageListener>> pages;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : entries_) {
      if (entry.name != name) continue;
      if (entry.native) {
        // Working on copies means a listener removed after this point can still receive this one
        // event.
        natives.emplace_back(id, entry.native);
        continue;
      }
      const PageListener& listener = *entry.page;
      if (target) {
        // A listener's own target, when set, replaces its page's labels. For target "main", a
        // listener set to "main" matches from any window, while one set to "other" does not, even
        // inside window "main".
        const bool addressed = listener.target ? *listener.target == *target
                                               : (listener.page.window_label == *target ||
                                                  listener.page.webview_label == *target);
        if (!addressed) continue;
      }
      pages.emplace_back(id, listener);
    }
  }
  for (const auto& [id, listener] : natives) listener(Event{id, std::string(name), payload});
  if (pages.empty()) return;
  // Serialised once for all pages. Invalid UTF-8 in the payload is replaced instead of making dump
  // throw.
  const std::string data = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::string quoted_name = nlohmann::json(std::string(name)).dump();
  for (const auto& [id, listener] : pages) {
    if (!listener.host) continue;
    listener.host->send_to_page(listener.page, "{\"cb\":" + std::to_string(listener.callback) +
                                                   ",\"data\":{\"event\":" + quoted_name + ",\"id\":" +
                                                   std::to_string(id) + ",\"payload\":" + data + "}}");
  }
}

}  // namespace ferroway::framework
