// The temporary folder and the msiexec program of the install step.
#include "platform/win32/install_paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/utf16.h"

namespace ferroway::win32 {
namespace {

// Sets an environment variable for the test and puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    // Zero means there is nothing to restore; an existing but empty variable still needs 1
    // character for its terminator.
    if (needed > 0) {
      old_.assign(needed, L'\0');
      // The second call returns the length without the terminator, which trims the string to the
      // value itself.
      old_.resize(GetEnvironmentVariableW(name, old_.data(), needed));
      had_ = true;
    }
    SetEnvironmentVariableW(name, value);
  }
  // had_ keeps "unset" apart from "empty": passing null removes the variable, while an empty
  // string would be stored as a value.
  ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

TEST(InstallPaths, MsiexecComesFromSystemRootUnlessItIsUnsetOrNotText) {
  {
    ScopedVariable root(L"SYSTEMROOT", L"D:\\Windows");
    EXPECT_EQ(msiexec_program(), "D:\\Windows\\System32\\msiexec.exe");
  }
  {
    // The accented letter checks that the value is read as UTF-16 and returned as UTF-8, not
    // through a code page.
    ScopedVariable root(L"SYSTEMROOT", L"C:\\Wíndows");
    EXPECT_EQ(msiexec_program(), "C:\\Wíndows\\System32\\msiexec.exe");
  }
  {
    ScopedVariable root(L"SYSTEMROOT", nullptr);
    EXPECT_EQ(msiexec_program(), "msiexec.exe");
  }
  {
    // A low surrogate on its own cannot be converted to text, so the result is the same as for an
    // unset variable.
    const wchar_t lone[] = {L'C', L':', static_cast<wchar_t>(0xDC00), L'\0'};
    ScopedVariable root(L"SYSTEMROOT", lone);
    EXPECT_EQ(msiexec_program(), "msiexec.exe");
  }
}

TEST(InstallPaths, TemporaryFolderFollowsTmpWithoutItsTrailingBackslash) {
  ScopedVariable tmp(L"TMP", L"C:\\users\\Some One\\Temp dir\\");
  const auto folder = temporary_directory();
  ASSERT_TRUE(folder.ok()) << folder.error().message;
  EXPECT_EQ(*folder, "C:\\users\\Some One\\Temp dir");
}

}  // namespace
}  // namespace ferroway::win32
