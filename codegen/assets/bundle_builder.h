#pragma once

// The build step of the local asset bundle: reads the front-end folder, compresses every distinct
// file once, maps the keys with a perfect hash, hashes the scripts for the content security policy
// and writes it all out as sources to compile in.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "config/assets/asset_bundle.h"

namespace ferroway::codegen {

struct SourceFile {
  std::string key;  // "/" + path below the front-end folder, "/" separators
  std::string bytes;
};

struct StoredEntry {
  std::string key;
  std::uint64_t offset = 0;
  std::uint32_t stored_size = 0;
  std::uint32_t size = 0;
};

struct BuiltBundle {
  std::uint64_t hash_key = 0;
  std::vector<std::uint32_t> displacements;
  std::vector<StoredEntry> slots;  // in slot order
  std::string blob;                // distinct compressed files, in the order of their first key
  std::size_t distinct_files = 0;
  std::vector<std::string> script_hashes;                                         // by script key
  std::vector<std::pair<std::string, std::vector<std::string>>> document_hashes;  // by document key
};

// The highest quality: on minified scripts it stores some 15% less than quality 9. It is about
// twenty times slower, but the bundle is compressed only when the front end changes, and decoding
// speed does not depend on the quality.
inline constexpr int kDefaultQuality = 11;

// Every regular file below dir, sorted by key.
Result<std::vector<SourceFile>> read_front_end(const std::filesystem::path& dir);

// The result depends only on the files (their order does not matter) and the quality.
Result<BuiltBundle> build_bundle(std::vector<SourceFile> files, int quality = kDefaultQuality);

// The runtime view of a bundle built in memory; it points into built, which must outlive it.
struct BundleView {
  std::vector<config::AssetEntry> slots;
  std::vector<std::string_view> script_hashes;
  std::vector<std::vector<std::string_view>> document_lists;
  std::vector<config::DocumentHashes> documents;
  config::AssetBundle bundle;
};
std::unique_ptr<BundleView> view_bundle(const BuiltBundle& built);

struct GeneratedSources {
  std::string cpp;       // the tables and the accessor function
  std::string assembly;  // pulls the blob file in with .incbin
};

// function: the qualified name of the accessor the C++ source defines, e.g.
// "ferroway::config::builtin_asset_bundle"; blob_path: where the assembler finds the blob.
GeneratedSources emit_sources(const BuiltBundle& built, std::string_view function,
                              std::string_view blob_path);

// Writes <name>.bin, <name>.S and <name>.cpp into out_dir.
Result<void> write_generated(const BuiltBundle& built, const std::filesystem::path& out_dir,
                             std::string_view name, std::string_view function);

}  // namespace ferroway::codegen
