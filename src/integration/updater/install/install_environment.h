#pragma once

// What the install step asks of the system it runs on, behind small functions so that each system
// supplies its own rules: install_environment_posix.cpp here, the Windows rules in platform/win32.

#include <filesystem>
#include <optional>
#include <string>

namespace ferroway::integration::updater {

// How the open action can start an installer.
enum class InstallerLaunch {
  command_line,     // the program with its parameter string (Windows)
  default_handler,  // the installer file handed to the desktop's default handler (other systems)
};

struct InstallEnvironment {
  std::filesystem::path temporary_folder;
  std::optional<std::string> system_root;  // "SYSTEMROOT", when set and valid text
  InstallerLaunch launch = InstallerLaunch::command_line;
};

// The user's temporary folder: $TMPDIR, else /tmp.
std::filesystem::path temporary_folder();
// An environment variable as UTF-8 text; nothing when unset or not valid text.
std::optional<std::string> environment_text(const char* name);
InstallerLaunch installer_launch();

inline InstallEnvironment current_install_environment() {
  return InstallEnvironment{temporary_folder(), environment_text("SYSTEMROOT"), installer_launch()};
}

}  // namespace ferroway::integration::updater
