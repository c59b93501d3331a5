// ferroway-asset-codegen FRONT_END_DIR OUT_DIR NAME FUNCTION [QUALITY]
// Turns the front-end folder into OUT_DIR/NAME.{cpp,S,bin}; FUNCTION is the qualified name of the
// accessor the C++ source defines.
#include <cstdio>
#include <string>

#include "assets/bundle_builder.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s FRONT_END_DIR OUT_DIR NAME FUNCTION [QUALITY]\n", argv[0]);
    return 2;
  }
  using namespace ferroway::codegen;
  auto files = read_front_end(argv[1]);
  if (!files) {
    std::fprintf(stderr, "ferroway-asset-codegen: %s\n", files.error().message.c_str());
    return 1;
  }
  const int quality = argc == 6 ? std::stoi(argv[5]) : kDefaultQuality;
  auto built = build_bundle(std::move(*files), quality);
  if (!built) {
    std::fprintf(stderr, "ferroway-asset-codegen: %s\n", built.error().message.c_str());
    return 1;
  }
  if (auto written = write_generated(*built, argv[2], argv[3], argv[4]); !written) {
    std::fprintf(stderr, "ferroway-asset-codegen: %s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
