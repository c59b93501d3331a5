// The developer tool's scheme commands on the real (Wine) registry, with ferroway-dev.exe's own path.
// Wine 8 does not show per-user classes under HKEY_CLASSES_ROOT, so where a check needs the merged
// view it reads HKEY_CURRENT_USER\Software\Classes instead, or puts the command under the machine's
// classes (which HKEY_CLASSES_ROOT does show).
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>

#include "integration/deep_link/windows_scheme_registrar.h"
#include "platform/win32/utf16.h"
#include "process.h"

namespace ferroway::win32 {
namespace {

using test::run_dev;
using test::sibling;

// Gives each test a scheme of its own and runs the tool against it, so the real scheme's
// registration is not touched. The helpers read the per-user classes and write the machine's.
class SchemeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    scheme_ = "ferroway-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name brings capitals into the scheme, which is used in lower case. tolower is
    // defined only for unsigned char values and EOF, hence the inner cast.
    for (auto& ch : scheme_) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    classes_key_ = L"Software\\Classes\\" + to_utf16(scheme_);
  }
  void TearDown() override {
    // Tests write under both roots, so both trees are removed; a missing one is no problem here.
    RegDeleteTreeW(HKEY_CURRENT_USER, classes_key_.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, classes_key_.c_str());
  }

  // The scheme holds only letters, digits and hyphens, so it needs no quoting on the command line.
  test::Outcome dev(const char* command) { return run_dev(to_utf16(std::string(command) + " " + scheme_)); }

  // A value of the per-user classes as text; "(absent)" when it cannot be read.
  std::string user_value(const std::wstring& subkey, const wchar_t* name = nullptr) {
    wchar_t data[1024] = {};
    // The size is in bytes, not characters: 1024 units are 2048 bytes. A longer value makes the
    // read fail and comes back as "(absent)".
    DWORD size = sizeof data;
    const std::wstring key = classes_key_ + subkey;
    // The flag accepts plain strings only, so a value of another type counts as absent too. A null
    // name reads the default value.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS) {
      return "(absent)";
    }
    return to_utf8_lossy(data);
  }

  // Writes the machine's open command for the scheme (which HKEY_CLASSES_ROOT shows).
  void machine_command(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    const std::wstring path = classes_key_ + L"\\shell\\open\\command";
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void machine_command_text(const std::string& text) {
    const std::wstring wide = to_utf16(text);
    // The byte count includes the terminator: "x" is stored as 4 bytes.
    machine_command(REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  }

  std::string scheme_;
  std::wstring classes_key_;
};

TEST_F(SchemeCommands, RegisterWritesThePerUserClassKeysForTheRunningProgram) {
  const auto outcome = dev("scheme-register");
  ASSERT_EQ(outcome.exit_code, 0u);
  EXPECT_EQ(outcome.lines, std::vector<std::string>{"registered"});
  const std::string program = to_utf8_lossy(sibling(L"ferroway-dev.exe"));
  EXPECT_EQ(user_value(L""), "URL:com.balvek.ferroway protocol");
  // An empty result means the value exists and is empty; a missing one would give "(absent)".
  EXPECT_EQ(user_value(L"", L"URL Protocol"), "");
  EXPECT_EQ(user_value(L"\\DefaultIcon"), program + ",0");
  // The quotes keep a program path with spaces together as one argument, and the shell puts the
  // opened URL in place of %1.
  EXPECT_EQ(user_value(L"\\shell\\open\\command"), "\"" + program + "\" \"%1\"");
}

TEST_F(SchemeCommands, IsRegisteredReadsTheMergedViewAndComparesTheCommand) {
  // With nothing registered the answer is a plain "false", not an error.
  EXPECT_EQ(dev("scheme-is-registered").lines, std::vector<std::string>{"false"});
  const std::string program = to_utf8_lossy(sibling(L"ferroway-dev.exe"));
  machine_command_text(integration::open_command(program));
  EXPECT_EQ(dev("scheme-is-registered").lines, std::vector<std::string>{"true"});
  // A well-formed command for a different program must not count as registered, so the comparison
  // covers the path and not just the key's existence.
  machine_command_text(integration::open_command("C:\\Other\\ferroway.exe"));
  EXPECT_EQ(dev("scheme-is-registered").lines, std::vector<std::string>{"false"});
}

TEST_F(SchemeCommands, IsRegisteredRefusesOtherTypesAndIllFormedText) {
  const DWORD number = 1;
  machine_command(REG_DWORD, &number, sizeof number);
  auto outcome = dev("scheme-is-registered");
  // Data that cannot be a command is an error with exit code 1, unlike the "false" given for a
  // missing or different command.
  EXPECT_EQ(outcome.exit_code, 1u);
  EXPECT_EQ(outcome.lines, std::vector<std::string>{integration::kInvalidDataText});

  // 0xD800 is a high surrogate with no low one after it, so the type is right but the text cannot
  // be converted; the expected message differs from the one for a wrong type.
  const wchar_t lone[] = {L'"', static_cast<wchar_t>(0xD800), L'"', L'\0'};
  machine_command(REG_SZ, lone, sizeof lone);
  outcome = dev("scheme-is-registered");
  EXPECT_EQ(outcome.exit_code, 1u);
  EXPECT_EQ(outcome.lines, std::vector<std::string>{integration::kNoUnicodeTranslationText});
}

TEST_F(SchemeCommands, UnregisterRemovesTheMachineThenTheUserTreeAndNeedsNeither) {
  ASSERT_EQ(dev("scheme-register").exit_code, 0u);
  // The register command filled the user's tree; this adds one under the machine's classes, so
  // both exist before the removal.
  machine_command_text("x");
  const auto outcome = dev("scheme-unregister");
  EXPECT_EQ(outcome.exit_code, 0u);
  EXPECT_EQ(outcome.lines, std::vector<std::string>{"unregistered"});
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, classes_key_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, classes_key_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // Now neither tree exists, and unregistering still succeeds, so it can be repeated.
  EXPECT_EQ(dev("scheme-unregister").lines, std::vector<std::string>{"unregistered"});
}

}  // namespace
}  // namespace ferroway::win32
