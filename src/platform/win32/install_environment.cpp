// The install step's view of Windows: the user's temporary folder, environment variables read as
// UTF-16, and installers started as command lines.
#include "integration/updater/install/install_environment.h"

#include <windows.h>

#include "platform/win32/utf16.h"

namespace ferroway::integration::updater {

std::filesystem::path temporary_folder() {
  // GetTempPathW: TMP, then TEMP, then USERPROFILE, then the Windows folder; with a trailing
  // backslash, which the path keeps as an empty last element.
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length > buffer.size()) {
    buffer.assign(length, L'\0');
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length > buffer.size()) return std::filesystem::path(L"C:\\Windows\\Temp");
  buffer.resize(length);
  // "C:\" keeps its backslash: without it the path would mean the drive's current folder.
  if (buffer.size() > 3 && buffer.back() == L'\\') buffer.pop_back();
  return std::filesystem::path(buffer);
}

std::optional<std::string> environment_text(const char* name) {
  const std::wstring wide_name = win32::to_utf16(name);
  const DWORD needed = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (length >= needed) return std::nullopt;
  value.resize(length);
  return win32::to_utf8(value);
}

InstallerLaunch installer_launch() {
  return InstallerLaunch::command_line;
}

}  // namespace ferroway::integration::updater
