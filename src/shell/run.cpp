#include "shell/run.h"

namespace ferroway::shell {

int run(int, char**) { return 0; }

}  // namespace ferroway::shell
