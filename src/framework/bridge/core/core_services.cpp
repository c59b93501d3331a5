#include "framework/bridge/core/core_services.h"

namespace ferroway::framework::bridge {

void add_core_services(Bridge& bridge, const AppInfo& info) {
  bridge.add_core_service(make_app_service(info, bridge.host()));
  bridge.add_core_service(make_event_service(bridge.events(), bridge.host()));
  bridge.add_core_service(make_resources_service());
  bridge.add_core_service(make_window_service(bridge.host()));
  bridge.add_core_service(make_webview_service(bridge.host()));
  bridge.add_core_service(make_path_service(info.identifier));
  // Granted by the table but without commands here: every call answers "Command {} not found".
  for (const char* name : {"menu", "tray", "image"}) {
    Service placeholder;
    placeholder.name = name;
    bridge.add_core_service(std::move(placeholder));
  }
}

}  // namespace ferroway::framework::bridge
