#pragma once

// The page bridge's transport in a web view, and the bridge host of the GTK backend.
//
// The transport lives in a script world of its own, injected into the top-level document only; only
// that world can reach the message handler, so frames cannot post. Each committed document gets a
// number (its token) put into the world; messages carrying another number come from a replaced
// document and are dropped. The sender's URL is what the web view reports at receipt, never what the
// message says.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/backend.h"
#include "framework/bridge/bridge_host.h"

namespace ferroway::platform::gtk {

// Called for every web view before its first load, on the main thread. Each web view must have a user
// content manager of its own (the handler tells views apart by it). sink runs on the main thread.
void attach_page_bridge(WebKitWebView* view, const std::string& window_label,
                        std::function<void(framework::PageMessage, framework::PageReply)> sink);

// The host the framework's bridge uses to reach the pages attached above and their windows.
// Call on the main thread; the host may then be used from any thread.
std::shared_ptr<framework::bridge::BridgeHost> make_bridge_host();

}  // namespace ferroway::platform::gtk
