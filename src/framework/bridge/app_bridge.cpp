/*
 * Wires a Bridge to an App by filling its setup with callbacks that hold references to the
 * application, then routes the backend's page messages into it. The core services are added before
 * the message handler is installed, so the first message finds them in place. The App must outlive
 * any use of those callbacks.
 */
#include "framework/bridge/app_bridge.h"

#include "config/package_kind.h"
#include "framework/bridge/acl.h"
#include "framework/bridge/core/core_services.h"

namespace ferroway::framework::bridge {

std::unique_ptr<Bridge> attach_bridge(App& app, std::shared_ptr<BridgeHost> host,
                                      std::shared_ptr<EventBus> events) {
  const config::ConfigBundle& bundle = app.config();
  BridgeSetup setup;
  // Without a table both checks stay unset.
  if (bundle.permissions) {
    setup.acl = permission_table_check(*bundle.permissions);
    setup.denied = permission_table_denied(*bundle.permissions);
  }
  setup.services = [&app](std::string_view name) { return app.find_service(name); };
  setup.spawn = [&app](std::function<void()> task) { app.spawn(std::move(task)); };
  // Always queued, even from the main thread: a reply never settles inside the call that made it.
  setup.post_main = [&app](std::function<void()> work) { app.backend().post(std::move(work)); };
  setup.host = std::move(host);
  setup.app = &app;
  setup.events = events ? std::move(events) : app.events();
  auto bridge = std::make_unique<Bridge>(std::move(setup));

  AppInfo info;
  info.name = bundle.config.identity.product_name;
  info.version = bundle.config.identity.version;
  info.identifier = bundle.config.identity.identifier;
  info.framework_version = kFrameworkVersion;
  info.bundle_type = build::package_kind();
  add_core_services(*bridge, info);

  // The handler keeps a plain pointer because ownership goes to the caller; moving the unique_ptr
  // leaves the Bridge at the same address.
  Bridge* raw = bridge.get();
  app.backend().set_page_message_handler(
      [raw](PageMessage message, PageReply reply) { raw->handle(std::move(message), std::move(reply)); });
  return bridge;
}

}  // namespace ferroway::framework::bridge
