/*
 * Takes a page's raw arguments through reading, checking and storing, stopping at the first error,
 * so the table gains an entry only when a release is offered.
 */
#include "integration/updater/check_command.h"

#include <memory>

namespace ferroway::integration::updater {

Result<std::optional<std::string>> check_and_keep(const UpdateSettings& settings, const ProgramInfo& program,
                                                  const nlohmann::json& args,
                                                  framework::ResourceTable& resources) {
  auto parsed = read_check_args(args);
  if (!parsed) return parsed.error();
  auto offer = check_for_update(settings, *parsed, program);
  if (!offer) return offer.error();
  // Success with an empty optional, so callers can tell "no update" from an error.
  if (!*offer) return std::optional<std::string>{};
  auto resource = std::make_shared<OfferResource>(std::move(**offer));
  // Stored before it is summarised, because offer_summary needs the rid that add returns.
  const auto rid = resources.add(resource);
  auto summary = offer_summary(rid, resource->offer);
  if (!summary) {
    // An offer whose date cannot be written is not kept.
    (void)resources.take<OfferResource>(rid);
    return summary.error();
  }
  return std::optional<std::string>{std::move(*summary)};
}

}  // namespace ferroway::integration::updater
