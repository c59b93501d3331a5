#include "integration/os/program_paths.h"

namespace ferroway::integration {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFront = "ferroway";
constexpr const char* kShell = "ferroway-shell";

bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

fs::path shell_program_for(const fs::path& front) {
  const fs::path folder = front.parent_path();
  if (const auto beside = folder / kShell; present(beside)) return beside;
  return folder.parent_path() / "libexec" / kFront / kShell;
}

fs::path desktop_program_for(const fs::path& running) {
  if (running.filename() != kShell) return running;
  const fs::path folder = running.parent_path();
  if (const auto beside = folder / kFront; present(beside)) return beside;
  if (folder.filename() == kFront && folder.parent_path().filename() == "libexec") {
    if (const auto front = folder.parent_path().parent_path() / "bin" / kFront; present(front)) return front;
  }
  return running;
}

}  // namespace ferroway::integration
