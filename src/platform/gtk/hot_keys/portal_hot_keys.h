#pragma once

// Hot keys off X11: the desktop's GlobalShortcuts portal binds them for the whole desktop; a desktop
// without that portal leaves the shell its own windows' keys (WindowHotKeys), which is learnt later,
// on the main loop, so nothing waits for the portal. Main thread only.

#include <memory>
#include <string>

#include "platform/gtk/hot_keys/hot_key_mechanism.h"

namespace ferroway::platform::gtk {

class PortalGlobalShortcuts;
class WindowHotKeys;

class PortalHotKeys final : public HotKeyMechanism {
 public:
  explicit PortalHotKeys(std::string app_id);
  ~PortalHotKeys() override;

  std::optional<framework::HotKeyRefusal> grab(const framework::HotKey& hot_key,
                                               framework::HotKeyHandler handler) override;
  void ungrab(std::uint32_t id) override;
  bool window_key(const GdkEventKey& event) override;
  void window_focus_lost() override;

 private:
  std::unique_ptr<WindowHotKeys> window_keys_;  // made once the portal is known to be missing
  std::unique_ptr<PortalGlobalShortcuts> portal_;
};

}  // namespace ferroway::platform::gtk
