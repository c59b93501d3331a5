/*
 * Flushes standard output and standard error by hand before std::_Exit, which runs no exit
 * handlers; other open stdio streams are not flushed here.
 */
#include "platform/gtk/desktop/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace ferroway::platform::gtk {
namespace {

class FlushingExit final : public integration::ProcessExit {
 public:
  [[noreturn]] void exit(int code) override {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
  }
};

}  // namespace

std::shared_ptr<integration::ProcessExit> make_process_exit() {
  return std::make_shared<FlushingExit>();
}

}  // namespace ferroway::platform::gtk
