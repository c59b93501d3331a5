#pragma once

// The shell's listener for "deep-link://new-url": each link of an event is mapped under the desktop
// URL policy, then the MainWindow navigates there (or only comes forward when nothing maps).

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url/url.h"
#include "framework/app.h"
#include "shell/shell_urls.h"

namespace ferroway::shell {

// Where mapped links go: the host links must be on, and the origin of the app URL ("https://" +
// APP_HOST in the product; a stand-in's origin, port included, in tests).
struct DeepLinkTargets {
  std::string app_host;
  std::string app_origin;
};
DeepLinkTargets deep_link_targets(const ShellUrls& urls);
DeepLinkTargets builtin_deep_link_targets();

// The target URL of one link, or nothing when the link is not followed.
std::optional<std::string> map_deep_link(const url::Url& link, const DeepLinkTargets& targets);
std::optional<std::string> map_deep_link(std::string_view link_text, const DeepLinkTargets& targets);

// The event's links, in order; nothing when the payload is refused as a whole (not an array, an
// element that is not a string or not an absolute URL).
std::optional<std::vector<url::Url>> deep_link_payload(const nlohmann::json& payload);
// The same for the payload as text: white space, the array, white space, nothing else.
std::optional<std::vector<url::Url>> deep_link_payload(std::string_view text);

// What the handler does for each link: navigate to the target, or (none) only bring the window forward.
using DeepLinkStep = std::optional<std::string>;
std::optional<std::vector<DeepLinkStep>> plan_deep_link_event(const nlohmann::json& payload,
                                                              const DeepLinkTargets& targets);

// Carries out the steps in order, on any thread; each step's window errors are dropped.
void act_on_deep_links(framework::App& app, const std::vector<DeepLinkStep>& steps);

// Setup step 4: listens for the event for the whole application. Links later copies hand over arrive
// as this event too (single_instance.h).
Result<void> listen_for_deep_links(framework::App& app, const ShellUrls& urls);

}  // namespace ferroway::shell
