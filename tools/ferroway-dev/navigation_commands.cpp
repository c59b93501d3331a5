// navigation-allowed FROM_URL TO_URL: the rule the web view applies to top-level navigations a page
// makes.
#include <cstdio>

#include "dev_command.h"
#include "framework/navigation_rule.h"

namespace ferroway::dev {
namespace {

int navigation_allowed(const Args& args) {
  if (args.size() != 2) return 2;
  std::printf("%s\n", framework::is_navigation_allowed(args[0], args[1]) ? "allowed" : "refused");
  return 0;
}

const Registrar navigation_registrar{{"navigation-allowed", "FROM_URL TO_URL", &navigation_allowed}};

}  // namespace
}  // namespace ferroway::dev
