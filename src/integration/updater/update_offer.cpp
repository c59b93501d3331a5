/*
 * Writes an offer as the JSON text a page receives.
 */
#include "integration/updater/update_offer.h"

#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {

Result<std::string> offer_summary(framework::ResourceId rid, const UpdateOffer& offer) {
  nlohmann::ordered_json summary;
  summary["rid"] = rid;
  summary["currentVersion"] = offer.current_version;
  summary["version"] = offer.version;
  // Set to null first so that "date" keeps its place: ordered_json writes keys in order of
  // insertion.
  summary["date"] = nullptr;
  if (offer.date) {
    auto written = format_rfc3339(*offer.date);
    if (!written) return Error{std::string(texts::kDateFormat)};
    summary["date"] = *written;
  }
  summary["body"] = offer.notes ? nlohmann::ordered_json(*offer.notes) : nlohmann::ordered_json(nullptr);
  summary["rawJson"] = offer.raw_json;
  // Invalid UTF-8 in a string becomes the replacement character; the default handler would throw.
  return summary.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ferroway::integration::updater
