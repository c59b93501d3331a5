#pragma once

// The page bridge: takes each page message the backend delivers (main thread), decodes it, checks it
// against the permission table, finds the service and command, and runs the command on the worker
// pool; the reply settles the page's call back on the main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/backend.h"
#include "framework/bridge/bridge_host.h"
#include "framework/bridge/events.h"
#include "framework/bridge/page_link.h"
#include "framework/service.h"

namespace ferroway::framework::bridge {

// Who is calling, as the backend saw it.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string page_url;
};

// The permission check: the scope lists of the grants that apply, or the refusal text.
using AclCheck = std::function<Result<CommandScope>(std::string_view command, const Caller& caller)>;
// The denied table alone: true when one of the command's denied grants matches the caller.
using DeniedCheck = std::function<bool(std::string_view command, const Caller& caller)>;
// The desktop services by name (the bridge's own core services are looked up first).
using ServiceLookup = std::function<const Service*(std::string_view name)>;
using Runner = std::function<void(std::function<void()>)>;

struct BridgeSetup {
  AclCheck acl;
  DeniedCheck denied;  // for the bridge's own channel fetch, which needs no grant
  ServiceLookup services;
  Runner spawn;      // the worker pool
  Runner post_main;  // the main thread, in order
  std::shared_ptr<BridgeHost> host;
  App* app = nullptr;
  // The application's events, when it keeps them itself (native listeners may come before the
  // bridge); the bridge makes its own otherwise.
  std::shared_ptr<EventBus> events;
};

// The bridge's own command: a page fetches a channel message held for it. It needs no grant, but the
// denied table still applies to it.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__bridge|fetch_channel_data";

class Bridge {
 public:
  explicit Bridge(BridgeSetup setup);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Main thread. Every message gets exactly one reply (a dropped document simply never reads it).
  void handle(PageMessage message, PageReply reply);

  // Main thread: a new document committed in a web view; whatever the bridge keeps for the
  // documents it replaced (handles, held channel data, listeners) goes now, not at its first call.
  void document_committed(const PageAddress& committed);

  // A service of the framework itself ("event", "window", ...). Before the first message only.
  void add_core_service(Service service);

  EventBus& events() { return *events_; }
  const std::shared_ptr<BridgeHost>& host() const { return setup_.host; }

 private:
  std::shared_ptr<PageLink> page_for(const PageMessage& message);
  const Service* find_service(std::string_view name) const;

  BridgeSetup setup_;
  std::shared_ptr<EventBus> events_;
  std::map<std::string, Service, std::less<>> core_;
  std::map<std::string, std::shared_ptr<PageLink>, std::less<>> pages_;  // by web-view label
};

}  // namespace ferroway::framework::bridge
