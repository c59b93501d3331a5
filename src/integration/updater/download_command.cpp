/*
 * Joins the download to its signature check, so that a caller receives package bytes only when
 * both have succeeded, and adapts a page's channel to the callback that takes progress messages.
 */
#include "integration/updater/download_command.h"

#include "integration/updater/verify/minisign_verify.h"

namespace ferroway::integration::updater {

ProgressFn channel_progress(framework::Channel events) {
  // The callback owns the channel, so it stays usable after this function returns.
  return [events = std::move(events)](const std::string& message) { events.send_text(message); };
}

Result<std::string> download_verified(const UpdateSettings& settings, const UpdateOffer& offer,
                                      const DownloadArgs& args, const ProgressFn& progress) {
  auto package = download_package(offer, args, progress, kMaxPackageBytes, settings.stop.get());
  if (!package) return package.error();
  // 8. Verify before anything else sees the bytes.
  if (auto verified = verify_signature(*package, offer.signature, settings.pubkey); !verified) {
    return verified.error();
  }
  return package;
}

}  // namespace ferroway::integration::updater
