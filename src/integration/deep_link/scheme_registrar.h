#pragma once

// Registers the shell as the handler of a URL scheme with the desktop: the Windows registry layout,
// or a freedesktop .desktop file and default. Only the deep-link page commands call it.

#include <string>

#include "base/result.h"

namespace ferroway::integration {

class SchemeRegistrar {
 public:
  virtual ~SchemeRegistrar() = default;
  // Makes the running program the handler of scheme; errors carry the system's text.
  virtual Result<void> register_scheme(const std::string& scheme) = 0;
  // Removes the registration; a scheme registered nowhere is no error.
  virtual Result<void> unregister_scheme(const std::string& scheme) = 0;
  // Whether the desktop would hand links of scheme to the running program.
  virtual Result<bool> is_registered(const std::string& scheme) = 0;
};

}  // namespace ferroway::integration
