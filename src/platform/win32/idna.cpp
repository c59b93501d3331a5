// The IDNA provider on Windows: the system's IdnToAscii, so the program carries no Unicode tables.
#include "base/url/idna.h"

#include <windows.h>
#include <winnls.h>

#include "platform/win32/utf16.h"

namespace ferroway::url::detail {

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const std::wstring wide = win32::to_utf16(domain);
  if (wide.empty()) return std::nullopt;
  const int size = static_cast<int>(wide.size());
  // STD3 rules stay off, as the URL standard asks; unassigned code points are refused.
  const int needed = IdnToAscii(0, wide.data(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  if (IdnToAscii(0, wide.data(), size, out.data(), needed) <= 0) return std::nullopt;
  return win32::to_utf8(out);
}

}  // namespace ferroway::url::detail
