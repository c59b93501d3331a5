#include "framework/bridge/resource_table.h"

namespace ferroway::framework {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Numbers are not reused within a page, so a stale handle can never name a newer record.
  const ResourceId rid = next_++;
  entries_.emplace(rid, std::move(resource));
  return rid;
}

Result<void> ResourceTable::close(ResourceId rid) {
  std::shared_ptr<Resource> closed;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(rid);
    if (it == entries_.end()) return Error{bridge::texts::invalid_resource_id(rid)};
    closed = std::move(it->second);
    entries_.erase(it);
  }
  closed->close();  // outside the lock: a record may call back into the table
  return {};
}

bool ResourceTable::contains(ResourceId rid) const {
  std::lock_guard lock(mutex_);
  return entries_.count(rid) != 0;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace ferroway::framework
