#pragma once

// Ends the process: the updater's install ends the shell once the installer has started. A seam so
// tests can observe the end instead of suffering it.

namespace ferroway::integration {

class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  [[noreturn]] virtual void exit(int code) = 0;
};

}  // namespace ferroway::integration
