#pragma once

// The compiled-in bundle of front-end files served at the local asset origin: Brotli-compressed
// bytes found through a perfect-hash map, plus the script hashes the content security policy needs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferroway::config {

// One key of the table. Identical files point at the same stored bytes.
struct AssetEntry {
  std::string_view key;      // "/index.html", "/assets/index-1a2b3c4d.js"
  std::uint64_t offset = 0;  // of the compressed bytes in AssetBundle::blob
  std::uint32_t stored_size = 0;
  std::uint32_t size = 0;  // decompressed; the decoder writes straight into a buffer of this size
};

struct DocumentHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;  // "'sha256-...'" of each inline script, in document order
};

struct AssetBundle {
  std::uint64_t hash_key = 0;
  std::span<const std::uint32_t> displacements;     // one per bucket
  std::span<const AssetEntry> slots;                // the entry in each slot of the map
  std::string_view blob;                            // every distinct compressed file, back to back
  std::span<const std::string_view> script_hashes;  // one per JavaScript file, by key
  std::span<const DocumentHashes> document_hashes;  // one per HTML document, by key
};

// The bundle made from the front-end folder at build time.
const AssetBundle& builtin_asset_bundle();

// The entry stored under exactly this key, or null.
const AssetEntry* find_asset(const AssetBundle& bundle, std::string_view key);

// The decompressed bytes under key; nothing when the key is absent or its bytes fail to decompress.
std::optional<std::string> get_asset(const AssetBundle& bundle, std::string_view key);

// What "script-src" of a served document lists besides nonces: its inline-script hashes, then the
// hash of every script file of the bundle.
std::vector<std::string_view> policy_hashes(const AssetBundle& bundle, std::string_view document_key);

}  // namespace ferroway::config
