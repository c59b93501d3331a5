#include "platform/win32/program_path.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <string_view>

#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace ferroway::win32 {
namespace {

constexpr std::wstring_view kVerbatimPrefix = L"\\\\?\\";
constexpr std::wstring_view kVerbatimUncPrefix = L"\\\\?\\UNC\\";

bool is_device_name(std::wstring_view component) {
  // The part before the first dot names the device ("nul.txt" is NUL too).
  std::wstring base(component.substr(0, component.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (auto& ch : base) ch = static_cast<wchar_t>(std::towupper(ch));
  static constexpr std::array<std::wstring_view, 4> kPlain = {L"CON", L"PRN", L"AUX", L"NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), base) != kPlain.end()) return true;
  return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'0' &&
         base[3] <= L'9';
}

bool is_plain_component(std::wstring_view component) {
  if (component.empty() || component == L"." || component == L"..") return false;
  if (component.back() == L'.' || component.back() == L' ') return false;
  for (wchar_t ch : component) {
    if (ch < 0x20 || std::wstring_view(L"<>:\"/|?*").find(ch) != std::wstring_view::npos) return false;
  }
  return !is_device_name(component);
}

// Components after the root, separated by single backslashes; a trailing backslash is allowed.
bool are_plain_components(std::wstring_view rest) {
  while (!rest.empty()) {
    const auto end = rest.find(L'\\');
    if (!is_plain_component(rest.substr(0, end))) return false;
    if (end == std::wstring_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return true;
}

bool is_drive_letter(wchar_t ch) {
  return (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z');
}

}  // namespace

std::wstring without_long_path_prefix(const std::wstring& path) {
  const std::wstring_view view(path);
  std::wstring plain;
  std::wstring_view rest;
  if (view.starts_with(kVerbatimUncPrefix)) {
    rest = view.substr(kVerbatimUncPrefix.size());
    // Server and share must both be there.
    const auto server_end = rest.find(L'\\');
    if (server_end == std::wstring_view::npos || server_end == 0) return path;
    plain = L"\\\\" + std::wstring(rest);
  } else if (view.starts_with(kVerbatimPrefix)) {
    rest = view.substr(kVerbatimPrefix.size());
    if (rest.size() < 3 || !is_drive_letter(rest[0]) || rest[1] != L':' || rest[2] != L'\\') return path;
    plain = std::wstring(rest);
    rest.remove_prefix(3);
  } else {
    return path;
  }
  // Without the prefix the path is parsed again: it must stay under the classic length limit and
  // every component must survive that parse unchanged.
  if (plain.size() >= MAX_PATH || !are_plain_components(rest)) return path;
  return plain;
}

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
    if (buffer.size() >= 32768) return Error{system_message(ERROR_INSUFFICIENT_BUFFER)};
    buffer.resize(buffer.size() * 2);
  }
  const auto utf8 = to_utf8(without_long_path_prefix(buffer));
  if (!utf8) return Error{system_message(ERROR_NO_UNICODE_TRANSLATION)};
  return *utf8;
}

}  // namespace ferroway::win32
