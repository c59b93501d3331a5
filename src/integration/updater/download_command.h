#pragma once

// The download commands' shared work: fetch an offer's package and verify it with the settings' key.

#include <string>

#include "base/result.h"
#include "framework/bridge/channel.h"
#include "integration/updater/download.h"
#include "integration/updater/update_offer.h"
#include "integration/updater/update_settings.h"

namespace ferroway::integration::updater {

// A downloaded, verified package, held in the calling page's resource table.
struct PackageResource : framework::Resource {
  explicit PackageResource(std::string b) : bytes(std::move(b)) {}
  std::string bytes;
};

// The download's progress messages, sent on the page's channel as they stand.
ProgressFn channel_progress(framework::Channel events);

// Downloads the offer's package with its progress messages, then verifies it against the key of the
// settings (after "Finished"). A package that fails verification is dropped.
Result<std::string> download_verified(const UpdateSettings& settings, const UpdateOffer& offer,
                                      const DownloadArgs& args, const ProgressFn& progress);

}  // namespace ferroway::integration::updater
