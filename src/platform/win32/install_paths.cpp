#include "platform/win32/install_paths.h"

#include <windows.h>

#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace ferroway::win32 {

Result<std::string> temporary_directory() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length > buffer.size()) {
    buffer.assign(length, L'\0');
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length > buffer.size()) return Error{system_message(GetLastError())};
  buffer.resize(length);
  // "C:\" keeps its backslash: without it the path would mean the drive's current directory.
  if (buffer.size() > 3 && buffer.back() == L'\\') buffer.pop_back();
  const auto utf8 = to_utf8(buffer);
  if (!utf8) return Error{system_message(ERROR_NO_UNICODE_TRANSLATION)};
  return *utf8;
}

std::string msiexec_program() {
  constexpr const char* kBareMsiexec = "msiexec.exe";
  const DWORD needed = GetEnvironmentVariableW(L"SYSTEMROOT", nullptr, 0);
  if (needed == 0) return kBareMsiexec;
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"SYSTEMROOT", value.data(), needed);
  if (length == 0 || length >= needed) return kBareMsiexec;
  value.resize(length);
  const auto root = to_utf8(value);
  if (!root) return kBareMsiexec;
  return *root + "\\System32\\msiexec.exe";
}

}  // namespace ferroway::win32
