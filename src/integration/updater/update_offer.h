#pragma once

// A release a check found newer: kept in the calling page's resource table for the download, and
// summarised for the page.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/http/http_client.h"
#include "base/result.h"
#include "base/rfc3339.h"
#include "framework/bridge/resource_table.h"
#include "integration/updater/update_settings.h"

namespace ferroway::integration::updater {

// How the check reached the server; the download goes the same way.
struct RequestSettings {
  http::HeaderPairs headers;  // the check's pairs, without the Accept the check added for itself
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;  // serialised proxy URL
  TransportSwitches transport;
};

struct UpdateOffer {
  std::string current_version;
  std::string version;  // normal form
  std::optional<DateTime> date;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;
  nlohmann::ordered_json raw_json;  // the whole manifest as received
  RequestSettings request;
  WindowsSettings windows;
  std::string product_name;
  std::vector<std::string> program_args;  // this program's arguments, without its path
  bool allow_downgrades = false;          // the check offered an older release on purpose
};

struct OfferResource : framework::Resource {
  explicit OfferResource(UpdateOffer o) : offer(std::move(o)) {}
  UpdateOffer offer;
};

// The page's summary: {"rid", "currentVersion", "version", "date", "body", "rawJson"} in that order,
// as JSON text. Fails with "Failed to format date" when the date has no RFC 3339 form.
Result<std::string> offer_summary(framework::ResourceId rid, const UpdateOffer& offer);

}  // namespace ferroway::integration::updater
