#pragma once

// Where a notification leaves the shell: Windows toasts on Windows, the desktop's notification
// server over D-Bus on Linux (platform/gtk), recording fakes in tests.

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace ferroway::integration {

// One notification as the desktop shows it.
struct Toast {
  std::string title;                 // first line; the product name when the page gave none
  std::string body;                  // third line; may be empty
  std::optional<std::string> sound;  // the page's "sound" name, absent when it gave none
  std::string app_identifier;        // the application identifier of the configuration
};

class Toaster {
 public:
  virtual ~Toaster() = default;
  // Hands toast to a worker of the toaster's own and returns at once: the caller never waits on
  // the desktop. Fails only with what it must know before handing over (the program's own path on
  // Windows); a failure to show is dropped.
  virtual Result<void> show(const Toast& toast) = 0;
  // What a click on one of the shell's toasts does (the toast's default action), called on the main
  // thread. Set once, by setup.
  virtual void on_click(std::function<void()> handler) { (void)handler; }
};

}  // namespace ferroway::integration
