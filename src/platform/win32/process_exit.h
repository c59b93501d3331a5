/*
 * Puts the integration layer's process exit on Win32; the call never returns.
 */
#pragma once

#include "integration/os/process_exit.h"

namespace ferroway::win32 {

class Win32ProcessExit final : public integration::ProcessExit {
 public:
  [[noreturn]] void exit(int code) override;
};

}  // namespace ferroway::win32
