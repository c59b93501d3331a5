#pragma once

// The bridge as the shell wires it to a running application, with a test's own permission check and
// services: commands on the application's workers, replies on its main thread, page messages from its
// backend.

#include <memory>
#include <utility>

#include "framework/app.h"
#include "framework/bridge/bridge.h"
#include "framework/platform.h"

namespace ferroway::testing {

inline std::unique_ptr<framework::bridge::Bridge> attach_bridge(framework::App& app,
                                                                framework::bridge::AclCheck acl,
                                                                framework::bridge::ServiceLookup services) {
  framework::bridge::BridgeSetup setup;
  setup.acl = std::move(acl);
  setup.services = std::move(services);
  setup.spawn = [&app](std::function<void()> task) { app.spawn(std::move(task)); };
  setup.post_main = [&app](std::function<void()> work) { app.backend().post(std::move(work)); };
  setup.host = framework::create_platform_bridge_host();
  setup.app = &app;
  auto bridge = std::make_unique<framework::bridge::Bridge>(std::move(setup));
  app.backend().set_page_message_handler(
      [bridge = bridge.get()](framework::PageMessage m, framework::PageReply r) {
        bridge->handle(std::move(m), std::move(r));
      });
  return bridge;
}

}  // namespace ferroway::testing
