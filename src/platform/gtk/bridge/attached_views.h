#pragma once

// The web views the page bridge is attached to, as the bridge host reaches them. Main thread only.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/bridge/bridge_host.h"

namespace ferroway::platform::gtk {

// Hands one JSON message to the bridge script of that document; dropped when the web view shows
// another document or is gone.
void deliver_to_page(const framework::bridge::PageAddress& page, const std::string& message);

// The attached web view of that label, or null.
WebKitWebView* attached_view(std::string_view label);

std::vector<std::string> attached_labels();

// The bridge's listener for documents that commit in an attached web view; empty removes it.
void set_document_commit_listener(std::function<void(const framework::bridge::PageAddress&)> listener);

}  // namespace ferroway::platform::gtk
