#include "platform/gtk/hot_keys/portal_hot_keys.h"

#include <cstdio>

#include "platform/gtk/hot_keys/portal_global_shortcuts.h"
#include "platform/gtk/hot_keys/window_hot_keys.h"

namespace ferroway::platform::gtk {

PortalHotKeys::PortalHotKeys(std::string app_id) {
  portal_ = std::make_unique<PortalGlobalShortcuts>(
      std::move(app_id), [this](const framework::HotKey& hot_key, framework::HotKeyHandler handler) {
        if (!window_keys_) window_keys_ = std::make_unique<WindowHotKeys>();
        // Learnt after the caller heard "taken": a refusal here can only be written down.
        if (auto refusal = window_keys_->grab(hot_key, std::move(handler));
            refusal && !refusal->message.empty())
          std::fprintf(stderr, "hot key %s not taken: %s\n", hot_key.key.c_str(), refusal->message.c_str());
      });
}

PortalHotKeys::~PortalHotKeys() = default;

std::optional<framework::HotKeyRefusal> PortalHotKeys::grab(const framework::HotKey& hot_key,
                                                            framework::HotKeyHandler handler) {
  // Once the portal is known to be missing, the windows' keys answer at once.
  if (window_keys_) return window_keys_->grab(hot_key, std::move(handler));
  portal_->bind(hot_key, std::move(handler));
  return std::nullopt;
}

void PortalHotKeys::ungrab(std::uint32_t id) {
  portal_->unbind(id);
  if (window_keys_) window_keys_->ungrab(id);
}

bool PortalHotKeys::window_key(const GdkEventKey& event) {
  return window_keys_ && window_keys_->window_key(event);
}

void PortalHotKeys::window_focus_lost() {
  if (window_keys_) window_keys_->window_focus_lost();
}

}  // namespace ferroway::platform::gtk
