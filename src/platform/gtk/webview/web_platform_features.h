#pragma once

// The web platform pages written for current browsers expect, where the engine has it but leaves it
// off: the Storage API, idle callbacks, the origin-private file system, WebRTC, media capture.

#include <webkit2/webkit2.h>

#include <vector>

namespace ferroway::platform::gtk {

// The engine's feature switches turned on, by their identifiers.
const std::vector<const char*>& web_platform_feature_ids();

// Turns them on in settings, each only where the engine has it: an engine without one starts as well.
// Views made related to a view share its settings, and so these.
void enable_web_platform(WebKitSettings* settings);

}  // namespace ferroway::platform::gtk
