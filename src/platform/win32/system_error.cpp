/*
 * Has the system allocate the message for a code, copies and frees it, trims its end and converts
 * it to UTF-8.
 */
#include "platform/win32/system_error.h"

#include <windows.h>

#include "platform/win32/utf16.h"

namespace ferroway::win32 {

std::string system_message(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are supplied for
  // them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  // The system allocated this buffer; text already has its own copy.
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "Windows error " + std::to_string(code);
  return to_utf8_lossy(text);
}

}  // namespace ferroway::win32
