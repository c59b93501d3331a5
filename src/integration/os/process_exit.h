#pragma once

// Ends the program: the updater's install ends the shell once the installer has started. A seam so
// tests can observe the end instead of suffering it.

namespace ferroway::integration {

class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  // Ends the program with code. An implementation may return once the end is under way (the shell's
  // clean exit, which lets the engine write out what pages stored): the caller then returns at once,
  // and what it answers reaches no page.
  virtual void exit(int code) = 0;
};

}  // namespace ferroway::integration
