#pragma once

// The keyed hash of the asset table's perfect-hash map. The build step and the shell must agree on
// it bit for bit, so it lives in one header that both include.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ferroway::config {

inline constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// Eight bytes per step: keys are short paths, so this stays well under the cost of a cache miss.
inline std::uint64_t asset_key_hash(std::string_view key, std::uint64_t hash_key) {
  std::uint64_t h = hash_key ^ (key.size() * 0x9e3779b97f4a7c15ULL);
  const char* p = key.data();
  std::size_t n = key.size();
  while (n >= 8) {
    // Read as little-endian on every host, so the generator computes what the shell computes.
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  for (std::size_t i = 0; i < n; ++i) tail |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
  return mix64(h ^ tail);
}

// Hash-and-displace: the hash picks a bucket; the bucket's displacement picks the slot.
inline std::uint32_t asset_bucket(std::uint64_t hash, std::uint32_t bucket_count) {
  return static_cast<std::uint32_t>((hash >> 32) % bucket_count);
}

inline std::uint32_t asset_slot(std::uint64_t hash, std::uint32_t displacement, std::uint32_t slot_count) {
  return static_cast<std::uint32_t>(mix64(hash + displacement * 0x9e3779b97f4a7c15ULL) % slot_count);
}

}  // namespace ferroway::config
