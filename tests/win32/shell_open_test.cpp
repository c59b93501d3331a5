// The open action starting a real program: the parameter string reaches it split as the installer
// step means it, and failures come back as the system's text.
#include "platform/win32/shell_open.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "integration/updater/install/installer_command.h"
#include "platform/win32/utf16.h"
#include "process.h"

namespace ferroway::win32 {
namespace {

namespace updater = integration::updater;
using test::read_lines;
using test::scratch_folder;
using test::sibling;
using test::wait_for_file;

class ShellOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch_folder(L"shell open");
    out_ = folder_ + L"\\args.txt";
    SetEnvironmentVariableW(L"FERROWAY_ECHO_OUT", out_.c_str());
  }
  void TearDown() override { SetEnvironmentVariableW(L"FERROWAY_ECHO_OUT", nullptr); }

  // The arguments echo-args received, once it has written them all (its last line is "end"; the
  // file may still be held for a moment after it appears).
  std::vector<std::string> received() {
    if (!wait_for_file(out_, 60000)) return {"(echo-args wrote nothing)"};
    std::vector<std::string> lines;
    for (int attempt = 0; attempt < 100; ++attempt, Sleep(100)) {
      lines = read_lines(out_);
      if (!lines.empty() && lines.back() == "end") break;
    }
    return lines;
  }

  std::wstring folder_;
  std::wstring out_;
};

TEST_F(ShellOpen, InstallerParametersArriveIntactWithAPackagePathThatHasSpaces) {
  // A package in a temporary folder under a user name with a space; echo-args stands in for msiexec.
  const std::string package =
      to_utf8_lossy(folder_) + "\\Ferroway-0.2.0-updater-k3TzQ9\\Ferroway-0.2.0-installer.msi";
  const auto command = updater::windows_installer_command(package, updater::InstallMode::passive,
                                                          {"/l*v", "x y.log"}, {}, std::nullopt);
  Win32ShellOpen opener;
  const auto started = opener.open_with(to_utf8_lossy(sibling(L"echo-args.exe")), command.parameters);
  ASSERT_TRUE(started.ok()) << started.error().message;
  const auto got = received();
  ASSERT_GE(got.size(), 3u) << command.parameters;
  EXPECT_EQ(got[0], "/i");
  EXPECT_EQ(got[1], package);
  EXPECT_EQ(got[2], "/passive");
}

TEST_F(ShellOpen, SetupProgramReceivesTheRelaunchArgumentsAsTheyWere) {
  // The C runtime's command-line reader of the started program undoes the quoting of the setup
  // program's command line: each relaunch argument arrives as the shell had it.
  const std::vector<std::string> relaunch = {
      "a b", "/x", "D:\\data\\", "C:\\Dátos dir\\", "say \"hi\"", "", "tab\there", "--name=a b", "x\\\"y"};
  const auto command =
      updater::setup_program_command("unused.exe", updater::InstallMode::passive, {"/D=C:\\x"}, relaunch);
  Win32ShellOpen opener;
  ASSERT_TRUE(opener.open_with(to_utf8_lossy(sibling(L"echo-args.exe")), command.parameters).ok());
  std::vector<std::string> expected = {"/P", "/R", "/UPDATE", "/ARGS"};
  expected.insert(expected.end(), relaunch.begin(), relaunch.end());
  expected.push_back("/D=C:\\x");
  expected.push_back("end");
  EXPECT_EQ(received(), expected) << command.parameters;
}

TEST_F(ShellOpen, TheDeveloperToolStartsAProgramAndSaysSo) {
  const auto outcome =
      test::run_dev(L"shell-open \"" + sibling(L"echo-args.exe") + L"\" \"/i \\\"a b.msi\\\" /passive\"");
  EXPECT_EQ(outcome.exit_code, 0u);
  EXPECT_EQ(outcome.lines, std::vector<std::string>{"started"});
  EXPECT_EQ(received(), (std::vector<std::string>{"/i", "a b.msi", "/passive", "end"}));
}

TEST_F(ShellOpen, AMissingProgramFailsWithTheSystemsText) {
  Win32ShellOpen opener;
  const auto missing = to_utf8_lossy(folder_) + "\\no such installer.exe";
  const auto result = opener.open_with(missing, "/S");
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_EQ(result.error().message.find("Windows error"), std::string::npos) << result.error().message;

  const auto outcome = test::run_dev(L"shell-open \"" + to_utf16(missing) + L"\" /S");
  EXPECT_EQ(outcome.exit_code, 1u);
  EXPECT_EQ(outcome.lines, std::vector<std::string>{result.error().message});
}

}  // namespace
}  // namespace ferroway::win32
