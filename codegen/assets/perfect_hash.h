#pragma once

// Builds the hash-and-displace map over the asset keys (the lookup side is
// config/assets/asset_hash.h).

#include <cstdint>
#include <string>
#include <vector>

namespace ferroway::codegen {

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<std::uint32_t> displacements;  // one per bucket
  std::vector<std::uint32_t> slot_of_key;    // for each input key, its slot (a permutation of 0..n-1)
};

// Keys must be distinct. The hash key is searched upward from 0, so the same keys always give the
// same map.
PerfectHash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace ferroway::codegen
