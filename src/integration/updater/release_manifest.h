#pragma once

// The release manifest an update server answers a check with, and the JSON text it arrives as.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/rfc3339.h"
#include "base/semver.h"

namespace ferroway::integration::updater {

struct PlatformAsset {
  std::string url;  // serialised
  std::string signature;
};

struct ReleaseManifest {
  Semver version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  // Per-platform form; when absent the manifest is flat and `flat` holds its one asset.
  std::optional<std::map<std::string, PlatformAsset>> platforms;
  std::optional<PlatformAsset> flat;
};

// A body read as JSON, in the order it was written. The reader keeps the last of two equal keys, so
// the first key of the manifest's own fields given twice is noted here.
struct ManifestDocument {
  nlohmann::ordered_json json;
  std::optional<std::string> duplicate_field;
  // Arrays or objects deeper than the bound for outside JSON: the text is not read at all, and the
  // document is no manifest.
  bool nested_too_deeply = false;
};

// Nothing when the text is not JSON.
std::optional<ManifestDocument> parse_manifest_document(std::string_view text);

// Reads the document as a manifest. Fails with the reader's description ("missing field `version`",
// "duplicate field `url`", the nesting bound's text, the url/signature texts, "invalid value for `pub_date`:
// ...").
Result<ReleaseManifest> read_release_manifest(const ManifestDocument& document);

}  // namespace ferroway::integration::updater
