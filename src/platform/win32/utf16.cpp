/*
 * Converts between UTF-8 and UTF-16 by calling the system twice, once to measure and once to fill
 * a string of that size. The strict and lossy UTF-8 conversions share narrow and differ in the
 * flag that makes ill-formed input fail.
 */
#include "platform/win32/utf16.h"

#include <windows.h>

namespace ferroway::win32 {
namespace {

std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
  // The system call fails on a length of zero, which would otherwise look like ill-formed text.
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring to_utf16(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  // Failure gives an empty string, which callers cannot tell from empty input.
  if (needed <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), needed);
  return out;
}

std::optional<std::string> to_utf8(std::wstring_view text) {
  return narrow(text, WC_ERR_INVALID_CHARS);
}

std::string to_utf8_lossy(std::wstring_view text) {
  return narrow(text, 0).value_or(std::string());
}

}  // namespace ferroway::win32
