#pragma once

// A window found by its label. Every request may be made from any thread; the main thread carries
// the requests out in the order they were made. A request whose window is gone by then does nothing,
// and failures are dropped: window requests are fire-and-forget.

#include <functional>
#include <string>

namespace ferroway::framework {

class App;

class WindowHandle {
 public:
  WindowHandle(App& app, std::string label) : app_(&app), label_(std::move(label)) {}

  const std::string& label() const { return label_; }

  void navigate(std::string url) const;
  void show() const;
  void unminimize() const;
  void focus() const;
  // Runs script in the window's current top-level document without waiting for a result.
  void evaluate_script(std::string script) const;
  // Runs work on the main thread once the window's current load has finished.
  void after_load(std::function<void()> work) const;

 private:
  App* app_;
  std::string label_;
};

}  // namespace ferroway::framework
