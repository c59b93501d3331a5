// The install step's view of Windows: the temporary folder and SYSTEMROOT as the system gives them.
#include "integration/updater/install/install_environment.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "integration/updater/install/installer_command.h"

namespace ferroway::integration::updater {
namespace {

// Sets an environment variable for the test and puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    // With a null buffer the call returns the size needed, terminator included, so even an empty
    // value gives 1 and only a variable that cannot be read gives 0.
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed > 0) {
      old_.assign(needed, L'\0');
      // With room enough the second call returns the length without the terminator, and the resize
      // drops it: "C:\Windows" asks for 11 characters and then returns 10.
      old_.resize(GetEnvironmentVariableW(name, old_.data(), needed));
      had_ = true;
    }
    SetEnvironmentVariableW(name, value);
  }
  // A null value deletes the variable, so one that was unset before the test is unset again rather
  // than left empty.
  ~ScopedVariable() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

// Just the program of the built command is looked at, so the package path is a filler.
std::string msiexec_under_current_environment() {
  return windows_installer_command("C:\\t\\p.msi", InstallMode::passive, {}, {},
                                   current_install_environment().system_root)
      .program;
}

TEST(InstallEnvironment, MsiexecComesFromSystemRootUnlessItIsUnsetOrNotText) {
  {
    ScopedVariable root(L"SYSTEMROOT", L"D:\\Windows");
    EXPECT_EQ(msiexec_under_current_environment(), "D:\\Windows\\System32\\msiexec.exe");
  }
  {
    ScopedVariable root(L"SYSTEMROOT", L"C:\\Wíndows");
    EXPECT_EQ(msiexec_under_current_environment(), "C:\\Wíndows\\System32\\msiexec.exe");
  }
  {
    ScopedVariable root(L"SYSTEMROOT", nullptr);
    EXPECT_EQ(msiexec_under_current_environment(), "msiexec.exe");
  }
  {
    // 0xDC00 is a low surrogate with no high one before it, so the value is not valid UTF-16 and
    // the bare program name is expected.
    const wchar_t lone[] = {L'C', L':', static_cast<wchar_t>(0xDC00), L'\0'};
    ScopedVariable root(L"SYSTEMROOT", lone);
    EXPECT_EQ(msiexec_under_current_environment(), "msiexec.exe");
  }
}

TEST(InstallEnvironment, TemporaryFolderFollowsTmpAndInstallersStartAsCommandLines) {
  ScopedVariable tmp(L"TMP", L"C:\\users\\Some Oné\\Temp dir\\");
  const InstallEnvironment environment = current_install_environment();
  EXPECT_EQ(environment.temporary_folder.wstring(), L"C:\\users\\Some Oné\\Temp dir");
  // The folder has lost its trailing backslash, and joining puts exactly one separator before the
  // file name.
  EXPECT_EQ((environment.temporary_folder / "Ferroway-0.2.0-installer.msi").wstring(),
            L"C:\\users\\Some Oné\\Temp dir\\Ferroway-0.2.0-installer.msi");
  EXPECT_EQ(environment.launch, InstallerLaunch::command_line);
}

}  // namespace
}  // namespace ferroway::integration::updater
