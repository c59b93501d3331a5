/*
 * Looks up compressed front-end files in a bundle, unpacks them and gathers the script hashes for
 * a document's policy. A key's hash picks a bucket, that bucket's displacement picks one slot, and
 * the entry there gives the range of the blob to decompress into a new string.
 */
#include "config/assets/asset_bundle.h"

#include <brotli/decode.h>

#include "config/assets/asset_hash.h"

namespace ferroway::config {

const AssetEntry* find_asset(const AssetBundle& bundle, std::string_view key) {
  if (bundle.slots.empty() || bundle.displacements.empty()) return nullptr;
  const std::uint64_t hash = asset_key_hash(key, bundle.hash_key);
  const std::uint32_t bucket = asset_bucket(hash, static_cast<std::uint32_t>(bundle.displacements.size()));
  const std::uint32_t slot =
      asset_slot(hash, bundle.displacements[bucket], static_cast<std::uint32_t>(bundle.slots.size()));
  const AssetEntry& entry = bundle.slots[slot];
  // An absent key lands on some slot too, so only this comparison tells a hit from a miss.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> get_asset(const AssetBundle& bundle, std::string_view key) {
  const AssetEntry* entry = find_asset(bundle, key);
  // Subtracting after the offset check cannot wrap: in a 100-byte blob, offset 90 leaves 10 bytes,
  // so a stored size of 20 is refused.
  if (entry == nullptr || entry->offset > bundle.blob.size() ||
      entry->stored_size > bundle.blob.size() - entry->offset) {
    return std::nullopt;
  }
  std::string bytes(entry->size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t decoded = bytes.size();
  const auto* in = reinterpret_cast<const std::uint8_t*>(bundle.blob.data() + entry->offset);
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  // A stream that decodes to more or fewer bytes than were stored is as damaged as one that fails.
  if (BrotliDecoderDecompress(entry->stored_size, in, &decoded, out) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

std::vector<std::string_view> policy_hashes(const AssetBundle& bundle, std::string_view document_key) {
  std::vector<std::string_view> out;
  for (const DocumentHashes& doc : bundle.document_hashes) {
    if (doc.key == document_key) {
      out.assign(doc.hashes.begin(), doc.hashes.end());
      break;
    }
  }
  // Runs even when no document matched, so an unknown key still yields the script-file hashes.
  out.insert(out.end(), bundle.script_hashes.begin(), bundle.script_hashes.end());
  return out;
}

}  // namespace ferroway::config
