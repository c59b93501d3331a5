// The install step's view of a POSIX system. A Windows build leaves this file out and supplies the
// same functions from platform/win32.
#include <cstdlib>

#include "base/utf8.h"
#include "integration/updater/install/install_environment.h"

namespace ferroway::integration::updater {

std::filesystem::path temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_utf8(value)) return std::nullopt;
  return std::string(value);
}

// A setup program or Windows Installer package cannot run here as a command; the desktop may know a
// handler for the file.
InstallerLaunch installer_launch() {
  return InstallerLaunch::default_handler;
}

}  // namespace ferroway::integration::updater
