#include "platform/win32/shell_open.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace ferroway::win32 {
namespace {

Result<void> execute(const wchar_t* verb, const std::wstring& file, const std::wstring* parameters) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: the call runs on a worker that may end right after; FLAG_NO_UI: failures come back as
  // errors instead of a dialog.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters != nullptr ? parameters->c_str() : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return {};
  return Error{system_message(GetLastError())};
}

}  // namespace

Result<void> Win32ShellOpen::open(const std::string& target) {
  return execute(nullptr, to_utf16(target), nullptr);
}

Result<void> Win32ShellOpen::open_with(const std::string& program, const std::string& parameters) {
  const std::wstring wide_parameters = to_utf16(parameters);
  return execute(L"open", to_utf16(program), &wide_parameters);
}

}  // namespace ferroway::win32
