/*
 * Reads an update server's answer in two stages. parse_manifest_document turns the text into JSON
 * and, through a parser callback, notes repeated fields while both copies are still visible.
 * read_release_manifest then refuses a document so marked, checks the fields one by one and fills
 * either the per-platform map or the single flat asset. The first problem found ends the reading
 * with its text, so the order of the checks decides which error is reported.
 */
#include "integration/updater/release_manifest.h"

#include <set>
#include <vector>

#include "base/outside_json.h"
#include "integration/updater/update_settings.h"
#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

using nlohmann::ordered_json;

// Where a JSON object stands in a manifest, which decides which of its keys are the manifest's own.
enum class ObjectRole { manifest, platform_map, asset, other };

// One open object or array during parsing; the stack of these tells the callback where a key
// stands.
struct Frame {
  bool is_object = false;
  ObjectRole role = ObjectRole::other;
  std::string last_key;
  // Holds field names as field_of returns them, not raw keys, so aliases collide.
  std::set<std::string> seen;
};

// The field a key of an object in that role fills, or nothing for keys the manifest ignores.
std::optional<std::string> field_of(ObjectRole role, const std::string& key) {
  if (role == ObjectRole::manifest) {
    // Both keys fill one field, so a manifest giving "version" and "name" together is refused as a
    // duplicate of "version".
    if (key == "version" || key == "name") return std::string("version");
    if (key == "notes" || key == "pub_date" || key == "platforms" || key == "url" || key == "signature") {
      return key;
    }
  }
  if (role == ObjectRole::asset && (key == "url" || key == "signature")) return key;
  return std::nullopt;
}

// Words a value for an error text: 5 becomes "integer `5`", and a string is dumped with its quotes
// and escapes.
std::string describe_type(const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::null:
      return "null";
    case ordered_json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case ordered_json::value_t::string:
      return "string " + value.dump();
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case ordered_json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case ordered_json::value_t::array:
      return "sequence";
    case ordered_json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Error invalid_type(const ordered_json& value, std::string_view expected) {
  return Error{"invalid type: " + describe_type(value) + ", expected " + std::string(expected)};
}

// An optional string field; null counts as absent.
Result<std::optional<std::string>> optional_string(const ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return invalid_type(*it, "a string");
  return std::optional<std::string>{it->get<std::string>()};
}

// Returns the parsed URL written out again, so the stored text may differ from what the server
// sent.
Result<std::string> url_field(const std::string& text) {
  auto parsed = parse_absolute_url(text);
  if (!parsed) return parsed.error();
  return parsed->href();
}

Result<PlatformAsset> read_asset(const ordered_json& value) {
  if (!value.is_object()) return invalid_type(value, "struct ReleaseManifestPlatform");
  auto url = optional_string(value, "url");
  if (!url) return url.error();
  if (!*url) return Error{texts::missing_field("url")};
  auto signature = optional_string(value, "signature");
  if (!signature) return signature.error();
  if (!*signature) return Error{texts::missing_field("signature")};
  // The URL is parsed only once both fields are present, so a missing signature is reported even
  // when the URL is malformed too.
  auto href = url_field(**url);
  if (!href) return href.error();
  return PlatformAsset{std::move(*href), std::move(**signature)};
}

}  // namespace

std::optional<ManifestDocument> parse_manifest_document(std::string_view text) {
  ManifestDocument document;
  // Checked before the reader runs: nothing of such a document is kept, copied or written out.
  if (!json_nesting_within(text)) {
    document.nested_too_deeply = true;
    return document;
  }
  std::vector<Frame> stack;
  auto note = [&](int, ordered_json::parse_event_t event, ordered_json& parsed) {
    using Event = ordered_json::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start: {
        // Arrays get a frame as well, to keep pushes and pops in step and to give objects inside
        // them the role other. In {"platforms":{"linux-x86_64":{"url":"..."}}} the three objects
        // become manifest, platform_map and asset in turn.
        Frame frame;
        frame.is_object = event == Event::object_start;
        if (frame.is_object) {
          if (stack.empty()) {
            frame.role = ObjectRole::manifest;
          } else if (stack.back().is_object && stack.back().role == ObjectRole::manifest &&
                     stack.back().last_key == "platforms") {
            frame.role = ObjectRole::platform_map;
          } else if (stack.back().is_object && stack.back().role == ObjectRole::platform_map) {
            frame.role = ObjectRole::asset;
          }
        }
        stack.push_back(std::move(frame));
        break;
      }
      case Event::object_end:
      case Event::array_end:
        if (!stack.empty()) stack.pop_back();
        break;
      case Event::key:
        if (!stack.empty() && parsed.is_string()) {
          Frame& frame = stack.back();
          // The parser reports a key before its value starts, so object_start can read the
          // parent's last_key to learn which key it belongs to.
          frame.last_key = parsed.get<std::string>();
          if (auto field = field_of(frame.role, frame.last_key)) {
            // insert reports false for a field already seen in this object; only the first such
            // field of the document is kept.
            if (!frame.seen.insert(*field).second && !document.duplicate_field) {
              document.duplicate_field = *field;
            }
          }
        }
        break;
      case Event::value:
        break;
    }
    // Returning true keeps the value; the callback only observes and drops nothing.
    return true;
  };
  try {
    document.json = ordered_json::parse(text.begin(), text.end(), note);
  } catch (const ordered_json::exception&) {
    // Malformed text, an empty body included, ends here as no document.
    return std::nullopt;
  }
  return document;
}

Result<ReleaseManifest> read_release_manifest(const ManifestDocument& document) {
  if (document.nested_too_deeply) return Error{std::string(kJsonNestedTooDeeply)};
  // Checked before any field is read, because the JSON holds just one of the two values and cannot
  // show which was meant.
  if (document.duplicate_field) return Error{texts::duplicate_field(*document.duplicate_field)};
  const ordered_json& object = document.json;
  if (!object.is_object()) return invalid_type(object, "struct RemoteRelease");

  ReleaseManifest manifest;
  // "version", also accepted as "name"; every leading "v" is stripped before parsing.
  auto version_text = optional_string(object, "version");
  if (!version_text) return version_text.error();
  if (!*version_text) {
    // Reached when "version" is absent or null. A null "version" beside a "name" never gets this
    // far, as the two keys already count as a duplicate.
    version_text = optional_string(object, "name");
    if (!version_text) return version_text.error();
  }
  if (!*version_text) return Error{texts::missing_field("version")};
  auto version = parse_release_version(**version_text);
  if (!version) return version.error();
  manifest.version = std::move(*version);

  auto notes = optional_string(object, "notes");
  if (!notes) return notes.error();
  manifest.notes = std::move(*notes);

  auto pub_date = optional_string(object, "pub_date");
  if (!pub_date) return pub_date.error();
  if (*pub_date) {
    auto parsed = parse_rfc3339(**pub_date);
    // The date is optional, but one that is given and cannot be read fails the whole manifest.
    if (!parsed) return Error{texts::invalid_pub_date(parsed.error().message)};
    manifest.pub_date = *parsed;
  }

  // With "platforms" the top-level url and signature are ignored; without it both are required.
  const auto platforms = object.find("platforms");
  // A null "platforms" selects the flat form. An empty object does not: it gives a map that is
  // present with no assets.
  if (platforms != object.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return invalid_type(*platforms, "a map");
    std::map<std::string, PlatformAsset> assets;
    for (const auto& [key, value] : platforms->items()) {
      auto asset = read_asset(value);
      // One bad asset refuses the manifest for every platform, not just its own.
      if (!asset) return asset.error();
      assets[key] = std::move(*asset);
    }
    manifest.platforms = std::move(assets);
    return manifest;
  }
  auto url = optional_string(object, "url");
  if (!url) return url.error();
  // The flat form has its own texts for missing fields, unlike read_asset.
  if (!*url) return Error{std::string(texts::kUrlNotSet)};
  auto signature = optional_string(object, "signature");
  if (!signature) return signature.error();
  if (!*signature) return Error{std::string(texts::kSignatureNotSet)};
  auto href = url_field(**url);
  if (!href) return href.error();
  manifest.flat = PlatformAsset{std::move(*href), std::move(**signature)};
  return manifest;
}

}  // namespace ferroway::integration::updater
