#pragma once

// The framework's own services that pages may be granted: "app", "event", "resources", "window",
// "webview", "path", and "menu", "tray", "image" (which have no commands on this platform yet, so a
// granted call answers "Command {} not found").

#include <string>

#include "framework/bridge/bridge.h"
#include "framework/service.h"

namespace ferroway::framework::bridge {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  std::string framework_version;
  std::string bundle_type;  // the packaging-kind marker
};

Service make_app_service(AppInfo info, std::shared_ptr<BridgeHost> host);
Service make_event_service(EventBus& events, std::shared_ptr<BridgeHost> host);
Service make_resources_service();
Service make_window_service(std::shared_ptr<BridgeHost> host);
Service make_webview_service(std::shared_ptr<BridgeHost> host);
Service make_path_service(std::string identifier);

// Adds all of the above to the bridge.
void add_core_services(Bridge& bridge, const AppInfo& info);

}  // namespace ferroway::framework::bridge
