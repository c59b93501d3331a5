#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "config/shell_config.h"
#include "framework/app.h"
#include "framework/service.h"
#include "integration/global_shortcut/shortcut.h"
#include "integration/os/desktop_os.h"

namespace ferroway::integration {

inline constexpr const char* kGlobalShortcutServiceName = "global-shortcut";

// What a handler is told: which shortcut, its hot-key number, pressed or released.
struct ShortcutEvent {
  Shortcut shortcut;
  std::uint32_t id = 0;
  framework::HotKeyState state = framework::HotKeyState::pressed;
};
using ShortcutHandler = std::function<void(const ShortcutEvent& event)>;

// The service's table of hot keys: one entry per hot-key number, guarded by a mutex. An entry is
// added only once the desktop accepted the grab.
class GlobalShortcuts {
 public:
  // Set while the application is built, before anything registers.
  void attach(framework::App& app) { app_ = &app; }
  // How long a caller off the main thread waits for it to take up its work (a minute; tests shorten it).
  void set_main_thread_wait(std::chrono::milliseconds wait) { main_thread_wait_ = wait; }

  // Any thread: grabs shortcut on the main thread (waiting for the outcome there when called from
  // elsewhere) and enters it with handler. Fails with "HotKey already registered: ..." when the
  // combination is held, by this table or by another client, or with the system's text. When the main
  // thread has not taken the grab up within the wait, it is withdrawn and fails: the shortcut is then
  // never entered later. With window_fallback, a desktop that offers no global shortcuts takes the
  // combination in the shell's own windows instead of refusing it.
  Result<void> register_shortcut(const Shortcut& shortcut, ShortcutHandler handler,
                                 bool window_fallback = false);
  // Any thread: lets the combination go; a shortcut that is not registered is no error.
  void unregister_shortcut(const Shortcut& shortcut);
  void unregister_all();
  bool is_registered(const Shortcut& shortcut) const;

 private:
  struct Entry {
    Shortcut shortcut;
    ShortcutHandler handler;
  };
  Result<void> grab_on_main_thread(const Shortcut& shortcut, ShortcutHandler handler, bool window_fallback);
  void dispatch(std::uint32_t id, framework::HotKeyState state);

  framework::App* app_ = nullptr;
  std::chrono::milliseconds main_thread_wait_ = std::chrono::minutes(1);
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> table_;
};

// The "global-shortcut" desktop service, with its settings from the plug-in section of the configuration.
framework::Service make_global_shortcut_service(const config::ShellConfig& config, const DesktopOs& os);

// The service's table in a built application, or nothing when the service is not registered.
std::shared_ptr<GlobalShortcuts> global_shortcuts(const framework::App& app);

}  // namespace ferroway::integration
