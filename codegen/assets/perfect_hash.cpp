#include "assets/perfect_hash.h"

#include <algorithm>

#include "config/assets/asset_hash.h"

namespace ferroway::codegen {

namespace {

constexpr std::uint32_t kMaxDisplacement = 1u << 16;

// Places every bucket, largest first; false when some bucket finds no displacement that lands all
// of its keys on free, distinct slots.
bool try_place(const std::vector<std::uint64_t>& hashes, std::uint32_t bucket_count, PerfectHash& out) {
  const auto n = static_cast<std::uint32_t>(hashes.size());
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t i = 0; i < n; ++i) buckets[config::asset_bucket(hashes[i], bucket_count)].push_back(i);
  std::vector<std::uint32_t> order(bucket_count);
  for (std::uint32_t b = 0; b < bucket_count; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<bool> taken(n, false);
  out.displacements.assign(bucket_count, 0);
  out.slot_of_key.assign(n, 0);
  std::vector<std::uint32_t> slots;
  for (std::uint32_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < kMaxDisplacement && !placed; ++d) {
      slots.clear();
      for (std::uint32_t k : members) {
        const std::uint32_t s = config::asset_slot(hashes[k], d, n);
        if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) break;
        slots.push_back(s);
      }
      if (slots.size() != members.size()) continue;
      for (std::size_t i = 0; i < members.size(); ++i) {
        taken[slots[i]] = true;
        out.slot_of_key[members[i]] = slots[i];
      }
      out.displacements[b] = d;
      placed = true;
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
  PerfectHash out;
  if (keys.empty()) return out;
  // About four keys per bucket keeps the displacement table small and the search short.
  const auto bucket_count = static_cast<std::uint32_t>((keys.size() + 3) / 4);
  std::vector<std::uint64_t> hashes(keys.size());
  for (std::uint64_t hash_key = 0;; ++hash_key) {
    for (std::size_t i = 0; i < keys.size(); ++i) hashes[i] = config::asset_key_hash(keys[i], hash_key);
    if (try_place(hashes, bucket_count, out)) {
      out.hash_key = hash_key;
      return out;
    }
  }
}

}  // namespace ferroway::codegen
