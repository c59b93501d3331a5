#pragma once

// Puts a bridge between an application's pages and its services: the permission table of its
// configuration bundle, its registered services, its worker pool and main thread, the core services,
// and the backend's page messages.

#include <memory>

#include "framework/app.h"
#include "framework/bridge/bridge.h"

namespace ferroway::framework::bridge {

// The version pages read as the framework's ("plugin:app|ostrel_version").
inline constexpr const char* kFrameworkVersion = "0.1.0";

// Main thread, before the first window. The bridge must outlive the backend's message delivery;
// the application keeps it (or the caller does) for the program's life.
// events: the bus pages' events go through; the application's own (App::events) when not given.
std::unique_ptr<Bridge> attach_bridge(App& app, std::shared_ptr<BridgeHost> host,
                                      std::shared_ptr<EventBus> events = nullptr);

}  // namespace ferroway::framework::bridge
