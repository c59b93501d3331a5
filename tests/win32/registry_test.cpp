// The Registry on the real (Wine) registry: values written as the registration writes them, read back
// raw, and whole trees deleted. Each test works below a key of its own.
#include "platform/win32/registry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/utf16.h"

namespace ferroway::win32 {
namespace {

using integration::RegistryError;
using integration::RegistryRoot;
using integration::RegistryValue;
using integration::RegistryValueType;

// Gives each test a registry object and a per-user key named after the process and the test, so
// tests running side by side do not meet.
class Win32Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = "Software\\Classes\\ferroway-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // The result is ignored because a test may have deleted its tree already or never created it.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, to_utf16(base_).c_str()); }

  // Stores raw bytes of any type, as another program might have.
  void store_raw(const std::string& key, DWORD type, const void* data, DWORD size) {
    HKEY handle = nullptr;
    // Creates missing parent keys too and opens the key if it exists, so callers need no
    // preparation.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, to_utf16(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    // A null value name is the key's default value, which the tests read back with an empty name.
    // The size is in bytes.
    ASSERT_EQ(RegSetValueExW(handle, nullptr, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(handle);
  }

  // The fixture has the same name as the class under test, so the type is qualified: the lookup
  // then finds the class declared directly in ferroway::win32 and not the fixture in the unnamed
  // namespace.
  ferroway::win32::Win32Registry registry_;
  std::string base_;
};

TEST_F(Win32Registry, WritesStringsCreatingKeysAndReadsThemBackWithTheirNul) {
  const std::string key = base_ + "\\shell\\open\\command";
  const std::string data = "\"C:\\Prográm Files\\ferroway.exe\" \"%1\"";
  // The call returns something only on failure, hence ASSERT_FALSE for success. None of the keys
  // below base_ exists yet, so this also covers creating the whole chain.
  ASSERT_FALSE(registry_.set_string(RegistryRoot::current_user, key, "", data));
  ASSERT_FALSE(registry_.set_string(RegistryRoot::current_user, base_, "URL Protocol", ""));
  EXPECT_TRUE(registry_.can_open(RegistryRoot::current_user, key));

  const auto value = registry_.read(RegistryRoot::current_user, key, "");
  ASSERT_TRUE(std::holds_alternative<RegistryValue>(value));
  const auto& read = std::get<RegistryValue>(value);
  EXPECT_EQ(read.type, RegistryValueType::string);
  // The read hands back the stored units including the terminator, so the expected text needs one
  // too. Copying unit by unit works because wchar_t is 16 bits wide on Windows.
  const std::wstring expected = to_utf16(data) + L'\0';
  EXPECT_EQ(read.data, std::u16string(expected.begin(), expected.end()));

  const auto empty = registry_.read(RegistryRoot::current_user, base_, "URL Protocol");
  ASSERT_TRUE(std::holds_alternative<RegistryValue>(empty));
  // An empty string is stored as its terminator alone, so it reads as one unit and not as none.
  EXPECT_EQ(std::get<RegistryValue>(empty).data, std::u16string(1, u'\0'));
}

TEST_F(Win32Registry, MissingKeysAndValuesAreFileNotFoundWithTheSystemsText) {
  EXPECT_FALSE(registry_.can_open(RegistryRoot::current_user, base_ + "\\absent"));
  const auto missing_key = registry_.read(RegistryRoot::current_user, base_ + "\\absent", "");
  ASSERT_TRUE(std::holds_alternative<RegistryError>(missing_key));
  EXPECT_EQ(std::get<RegistryError>(missing_key).code, integration::kErrorFileNotFound);
  EXPECT_FALSE(std::get<RegistryError>(missing_key).message.empty());

  // Writing another value makes the key exist, so the next failure can only be about the missing
  // default value; it must carry the same code as a missing key.
  ASSERT_FALSE(registry_.set_string(RegistryRoot::current_user, base_, "other", "x"));
  const auto missing_value = registry_.read(RegistryRoot::current_user, base_, "");
  ASSERT_TRUE(std::holds_alternative<RegistryError>(missing_value));
  EXPECT_EQ(std::get<RegistryError>(missing_value).code, integration::kErrorFileNotFound);
}

TEST_F(Win32Registry, ReadsOtherTypesAndIllFormedUtf16AsStored) {
  const DWORD number = 7;
  store_raw(base_ + "\\dword", REG_DWORD, &number, sizeof number);
  const auto dword = registry_.read(RegistryRoot::current_user, base_ + "\\dword", "");
  ASSERT_TRUE(std::holds_alternative<RegistryValue>(dword));
  // A type that is not a string is still a successful read, marked as other, and leaves the
  // decision to the caller.
  EXPECT_EQ(std::get<RegistryValue>(dword).type, RegistryValueType::other);

  const wchar_t expand[] = L"%SystemRoot%\\x.exe";
  // sizeof counts the array's terminator, so the stored string ends as a normal one does.
  store_raw(base_ + "\\expand", REG_EXPAND_SZ, expand, sizeof expand);
  const auto expanded = registry_.read(RegistryRoot::current_user, base_ + "\\expand", "");
  ASSERT_TRUE(std::holds_alternative<RegistryValue>(expanded));
  // The type must stay distinct from a plain string, since its text may hold variables such as
  // %SystemRoot%.
  EXPECT_EQ(std::get<RegistryValue>(expanded).type, RegistryValueType::expand_string);

  // An unpaired surrogate is handed over untouched; the reader decides it is not text.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', L'\0'};
  store_raw(base_ + "\\lone", REG_SZ, lone, sizeof lone);
  const auto raw = registry_.read(RegistryRoot::current_user, base_ + "\\lone", "");
  ASSERT_TRUE(std::holds_alternative<RegistryValue>(raw));
  // All four units come back, with 0xD800 neither replaced nor dropped.
  EXPECT_EQ(std::get<RegistryValue>(raw).data, (std::u16string{u'a', char16_t(0xD800), u'b', u'\0'}));
}

TEST_F(Win32Registry, LongValuesAreReadWhole) {
  // 5000 characters and the terminator are 5001 units, or 10002 bytes, which would show a reader
  // that stops at a small fixed buffer.
  const std::string data(5000, 'x');
  ASSERT_FALSE(registry_.set_string(RegistryRoot::current_user, base_, "", data));
  const auto value = registry_.read(RegistryRoot::current_user, base_, "");
  ASSERT_TRUE(std::holds_alternative<RegistryValue>(value));
  EXPECT_EQ(std::get<RegistryValue>(value).data.size(), data.size() + 1);
}

TEST_F(Win32Registry, DeletesWholeTreesAndReportsAMissingOne) {
  ASSERT_FALSE(registry_.set_string(RegistryRoot::current_user, base_ + "\\DefaultIcon", "", "x,0"));
  ASSERT_FALSE(registry_.set_string(RegistryRoot::current_user, base_ + "\\shell\\open\\command", "", "y"));
  // base_ has nested keys on two branches here, and RegDeleteKeyW alone would refuse a key with
  // subkeys, so the deletion has to be recursive.
  ASSERT_FALSE(registry_.delete_tree(RegistryRoot::current_user, base_));
  EXPECT_FALSE(registry_.can_open(RegistryRoot::current_user, base_));
  // A second deletion reports that the tree is missing instead of passing silently, so a caller
  // that does not mind must check for this code.
  const auto again = registry_.delete_tree(RegistryRoot::current_user, base_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->code, integration::kErrorFileNotFound);
}

TEST_F(Win32Registry, MachineRootIsWritableHereAndClassesRootIsReadable) {
  // Wine runs as an administrator, so the machine root takes writes as an elevated shell would.
  const std::string key = "Software\\Classes\\ferroway-test-machine-" + std::to_string(GetCurrentProcessId());
  // This key lies outside base_, where TearDown does not reach, so the test deletes it itself. For
  // the read through the classes root the "Software\Classes\" prefix is cut off, because that root
  // already starts there.
  ASSERT_FALSE(registry_.set_string(RegistryRoot::local_machine, key, "", "m"));
  EXPECT_TRUE(registry_.can_open(RegistryRoot::local_machine, key));
  // HKEY_CLASSES_ROOT shows the machine's classes (Wine 8 leaves the per-user ones out of it).
  const auto merged =
      registry_.read(RegistryRoot::classes_root, key.substr(std::string("Software\\Classes\\").size()), "");
  ASSERT_TRUE(std::holds_alternative<RegistryValue>(merged));
  ASSERT_FALSE(registry_.delete_tree(RegistryRoot::local_machine, key));
  EXPECT_FALSE(registry_.can_open(RegistryRoot::local_machine, key));
}

}  // namespace
}  // namespace ferroway::win32
