// shortcut TEXT: the shortcut parser's reading of TEXT and its hot-key number, or its error.
#include <cstdio>

#include "dev_command.h"
#include "integration/global_shortcut/shortcut.h"

namespace ferroway::dev {
namespace {

int shortcut(const Args& args) {
  if (args.size() != 1) return 2;
  const auto parsed = integration::parse_shortcut(args[0]);
  if (!parsed) {
    std::printf("%s\n", parsed.error().message.c_str());
    return 1;
  }
  std::printf("%s %u\n", parsed->text().c_str(), parsed->id());
  return 0;
}

const Registrar shortcut_registrar{{"shortcut", "TEXT", &shortcut}};

}  // namespace
}  // namespace ferroway::dev
