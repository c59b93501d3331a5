/*
 * Writes, probes, reads and deletes registry keys, converting UTF-8 paths and names to UTF-16 on
 * the way in. Methods that open a key hold it in a local Key, which closes it on each return path,
 * so no state passes from one call to the next. Failures come back as the status code with the
 * system's text, except in can_open, which reduces them to false.
 */
#include "platform/win32/registry.h"

#include <windows.h>

#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace ferroway::win32 {
namespace {

using integration::RegistryError;
using integration::RegistryRoot;
using integration::RegistryValue;
using integration::RegistryValueType;

HKEY root_key(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::current_user:
      return HKEY_CURRENT_USER;
    case RegistryRoot::local_machine:
      return HKEY_LOCAL_MACHINE;
    case RegistryRoot::classes_root:
      return HKEY_CLASSES_ROOT;
  }
  return HKEY_CURRENT_USER;
}

// Registry functions return their error instead of setting the thread's last error, so the status
// itself must be passed here, not GetLastError.
RegistryError error_of(LSTATUS status) {
  const auto code = static_cast<std::uint32_t>(status);
  return RegistryError{code, system_message(code)};
}

// An open key, closed when it goes.
class Key {
 public:
  Key() = default;
  // A copy would close the same handle a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (handle_ != nullptr) RegCloseKey(handle_);
  }
  // Meant for one open call per Key: a second would overwrite the handle and leak the first.
  HKEY* out() { return &handle_; }
  HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

// The empty name is the key's default value, which the registry functions take as a null name.
const wchar_t* value_name(const std::wstring& name) {
  return name.empty() ? nullptr : name.c_str();
}

}  // namespace

std::optional<RegistryError> Win32Registry::set_string(RegistryRoot root, const std::string& key,
                                                       const std::string& name, const std::string& data) {
  Key handle;
  // Creates the key with any missing parents, or opens the existing one; KEY_SET_VALUE is enough
  // for the write below.
  LSTATUS status = RegCreateKeyExW(root_key(root), to_utf16(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE, nullptr, handle.out(), nullptr);
  if (status != ERROR_SUCCESS) return error_of(status);
  const std::wstring wide_name = to_utf16(name);
  const std::wstring wide_data = to_utf16(data);
  // REG_SZ data is stored with its terminating NUL.
  const auto bytes = static_cast<DWORD>((wide_data.size() + 1) * sizeof(wchar_t));
  // The size is in bytes, not characters: "ab" gives (2 + 1) * 2 = 6.
  status = RegSetValueExW(handle.get(), value_name(wide_name), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(wide_data.c_str()), bytes);
  if (status != ERROR_SUCCESS) return error_of(status);
  return std::nullopt;
}

bool Win32Registry::can_open(RegistryRoot root, const std::string& key) {
  Key handle;
  // A key that exists but refuses read access gives false too.
  return RegOpenKeyExW(root_key(root), to_utf16(key).c_str(), 0, KEY_READ, handle.out()) == ERROR_SUCCESS;
}

std::variant<RegistryValue, RegistryError> Win32Registry::read(RegistryRoot root, const std::string& key,
                                                               const std::string& name) {
  Key handle;
  LSTATUS status = RegOpenKeyExW(root_key(root), to_utf16(key).c_str(), 0, KEY_QUERY_VALUE, handle.out());
  if (status != ERROR_SUCCESS) return error_of(status);
  const std::wstring wide_name = to_utf16(name);
  // A first guess of 128 bytes; longer values take the retry below.
  std::wstring buffer(64, L'\0');
  DWORD type = 0;
  for (;;) {
    // Set afresh on each pass, because the call replaces it with the size it found or needs.
    auto bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = RegQueryValueExW(handle.get(), value_name(wide_name), nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    // Here bytes holds the size needed: 300 bytes give 300 / 2 + 1 = 151 characters, the extra one
    // making room for an odd byte.
    if (status == ERROR_MORE_DATA) {
      // The value may grow between the two calls; ask again with what it needs now.
      buffer.assign(bytes / sizeof(wchar_t) + 1, L'\0');
      continue;
    }
    if (status != ERROR_SUCCESS) return error_of(status);
    // An odd trailing byte cannot be a UTF-16 code unit.
    buffer.resize(bytes / sizeof(wchar_t));
    break;
  }
  RegistryValue value;
  // Types such as REG_DWORD are no error: they come back as other, their raw bytes grouped into
  // 16-bit units.
  value.type = type == REG_SZ          ? RegistryValueType::string
               : type == REG_EXPAND_SZ ? RegistryValueType::expand_string
                                       : RegistryValueType::other;
  // Copied unit by unit without conversion to UTF-8; a terminating NUL stored with the value is
  // kept.
  value.data.assign(buffer.begin(), buffer.end());
  return value;
}

std::optional<RegistryError> Win32Registry::delete_tree(RegistryRoot root, const std::string& key) {
  // Removes the key itself with its values and subkeys; a missing key is reported as an error.
  const LSTATUS status = RegDeleteTreeW(root_key(root), to_utf16(key).c_str());
  if (status != ERROR_SUCCESS) return error_of(status);
  return std::nullopt;
}

}  // namespace ferroway::win32
