#pragma once

// The calling page's handles: records a command keeps for later calls of the same page (update offers,
// downloaded packages). A handle is a number the page passes back; a number the table does not hold,
// or one that names a record of another kind, is refused with "The resource id {} is invalid.".

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/result.h"
#include "framework/bridge/texts.h"

namespace ferroway::framework {

using ResourceId = std::uint32_t;

// A record held for a page. close() runs when the page closes the handle, not when the page goes.
struct Resource {
  virtual ~Resource() = default;
  virtual void close() {}
};

// Commands run on worker threads, so every operation takes the lock.
class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);

  template <typename T>
  Result<std::shared_ptr<T>> get(ResourceId rid) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(rid);
    auto typed = it == entries_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!typed) return Error{bridge::texts::invalid_resource_id(rid)};
    return typed;
  }

  // Removes the record and hands it over; the handle becomes invalid.
  template <typename T>
  Result<std::shared_ptr<T>> take(ResourceId rid) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(rid);
    auto typed = it == entries_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!typed) return Error{bridge::texts::invalid_resource_id(rid)};
    entries_.erase(it);
    return typed;
  }

  // Removes the record and runs its close(); an unknown handle is refused.
  Result<void> close(ResourceId rid);

  bool contains(ResourceId rid) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> entries_;
  ResourceId next_ = 1;
};

}  // namespace ferroway::framework
