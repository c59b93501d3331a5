#include "shell/run.h"

int main(int argc, char** argv) {
  return ferroway::shell::run(argc, argv);
}
