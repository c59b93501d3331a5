#pragma once

// The page bridge's scripts (src/framework/bridge/js/*.js), compiled in as text at build time.

namespace ferroway::framework::bridge {

// The page's API (__FERROWAY_BRIDGE__), for the top-level document's own script world.
extern const char kPageApiScript[];
// The transport, for the bridge's isolated script world; the only script that reaches the shell.
extern const char kTransportScript[];

// Names the transport and the backend agree on.
inline constexpr const char* kScriptWorld = "ferroway-bridge";
inline constexpr const char* kMessageHandler = "ferrowayBridge";

}  // namespace ferroway::framework::bridge
