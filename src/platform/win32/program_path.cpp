/*
 * Asks Windows for the running executable's path, doubling the buffer until the answer fits, then
 * converts it to UTF-8 and turns failures into the system's message.
 */
#include "platform/win32/program_path.h"

#include <windows.h>

#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace ferroway::win32 {

Result<std::string> program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return Error{system_message(GetLastError())};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    // A truncated path fills the buffer; long paths reach 32767 characters.
    if (buffer.size() >= 32768) return Error{system_message(ERROR_INSUFFICIENT_BUFFER)};
    // Sizes run 260, 520, 1040 and so on to 33280, the first at or above the limit, where another
    // truncation ends the loop.
    buffer.resize(buffer.size() * 2);
  }
  const auto utf8 = to_utf8(buffer);
  if (!utf8) return Error{system_message(ERROR_NO_UNICODE_TRANSLATION)};
  return *utf8;
}

}  // namespace ferroway::win32
