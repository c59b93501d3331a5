/*
 * Runs the install step in a scratch folder with a shell that records and an exit that throws, so
 * the files written, the start request and the exit code can be checked in one process. The
 * package's bytes choose the route: setup program, installer package or archive. Its files go into
 * a new folder, the shell is asked to start the installer, and exit code 0 follows only if that
 * succeeded. Failures come back as a result instead, and the fixture's install helper tells the
 * two outcomes apart. The last test lets a child process really end.
 */
#include "integration/updater/install/install_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <set>

#include "integration/updater/install/install_texts.h"
#include "integration/updater/install/package_directory.h"
#include "unit/updater_install/test_tools.h"

namespace ferroway::integration::updater {
namespace {

namespace fs = std::filesystem;

// The leading bytes mark each sample as a setup program or an installer package; the rest is
// filler.
const std::string kSetupBytes = "MZ\x90" + std::string(500, 's');
const std::string kMsiBytes = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(300, 'm');

// Both calls record their arguments before they answer, so a refused start is listed too.
class RecordingShellOpen : public ShellOpen {
 public:
  Result<void> open(const std::string& target) override {
    opened.push_back(target);
    return answer();
  }
  Result<void> open_with(const std::string& program, const std::string& parameters) override {
    started.push_back({program, parameters});
    return answer();
  }
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, std::string>> started;
  // While this is set, both calls fail with its text; without it they succeed.
  std::optional<std::string> refusal;

 private:
  Result<void> answer() const {
    if (refusal) return Error{*refusal};
    return {};
  }
};

// Ending the process is observed, not suffered: the exit unwinds to the test.
struct ProcessEnded {
  int code;
};
class ObservedExit : public ProcessExit {
 public:
  // Throwing keeps the noreturn promise. The thrown type has no standard base, so a handler for
  // std::exception on the way would not swallow it.
  [[noreturn]] void exit(int code) override { throw ProcessEnded{code}; }
};

class InstallUpdate : public ::testing::Test {
 protected:
  InstallEnvironment windows_environment() const {
    return InstallEnvironment{temp_, R"(C:\Windows)", InstallerLaunch::command_line};
  }
  // Installs and returns the exit code, or nothing when the install returned (with its result).
  std::optional<int> install(const InstallEnvironment& environment, const std::string& package,
                             Result<void>* returned = nullptr) {
    try {
      // Getting past this call means no exit took place. When the exit is thrown instead, the
      // caller's result is left untouched.
      auto result = install_update_in(environment, package, target_, shell_, exit_);
      if (returned) *returned = result;
      return std::nullopt;
    } catch (const ProcessEnded& ended) {
      return ended.code;
    }
  }
  std::vector<fs::path> package_folders() const {
    std::vector<fs::path> folders;
    // Directory order is unspecified, so tests pick the first entry only after asserting that
    // there is exactly one.
    for (const auto& entry : fs::directory_iterator(temp_)) folders.push_back(entry.path());
    return folders;
  }

  // Must stay declared before the temporary path, which is initialised from it.
  test::TempFolder scratch_{"ferroway-install"};
  // The temporary folder of a user whose name has a space.
  fs::path temp_ = scratch_.path() / "Ann Lee" / "Temp";
  // One argument with a space and one without, to show where quotes are added.
  InstallTarget target_{"Ferroway", "0.2.0", InstallMode::passive, {}, {"a b", "--x"}};
  RecordingShellOpen shell_;
  ObservedExit exit_;

  // The install step creates its package folder but not the parent, so the parent has to exist
  // first.
  void SetUp() override { fs::create_directories(temp_); }
};

TEST_F(InstallUpdate, WritesASetupProgramUnderItsNameStartsItAndEnds) {
  EXPECT_EQ(install(windows_environment(), kSetupBytes), 0);
  const auto folders = package_folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(std::regex_match(folders[0].filename().string(),
                               std::regex("Ferroway-0\\.2\\.0-updater-[A-Za-z0-9]{6}")))
      << folders[0];
  // Mode 0700: other users get no access to the folder whose file is about to be started.
  EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
  const auto installer = folders[0] / "Ferroway-0.2.0-installer.exe";
  EXPECT_EQ(test::read_file(installer), kSetupBytes);
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_EQ(shell_.started[0].first, installer.string());
  // Passive mode gives /P /R, and the program's own arguments come last, after /ARGS. Only the one
  // with a space is quoted.
  EXPECT_EQ(shell_.started[0].second, R"(/P /R /UPDATE /ARGS "a b" --x)");
}

TEST_F(InstallUpdate, StartsAWindowsInstallerPackageThroughMsiexecWithItsPathAsOneArgument) {
  target_.mode = InstallMode::quiet;
  target_.installer_args = {"ALLUSERS=1"};
  EXPECT_EQ(install(windows_environment(), kMsiBytes), 0);
  const auto folders = package_folders();
  ASSERT_EQ(folders.size(), 1u);
  const auto installer = folders[0] / "Ferroway-0.2.0-installer.msi";
  EXPECT_EQ(test::read_file(installer), kMsiBytes);
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_EQ(shell_.started[0].first, R"(C:\Windows\System32\msiexec.exe)");
  // The launch arguments are quoted twice. First they are joined as "a b" --x, then each inner
  // quote is doubled and one more pair is put around the whole, giving """a b"" --x". The
  // installer path needs its quotes because the user's folder has a space.
  EXPECT_EQ(shell_.started[0].second,
            "/i \"" + installer.string() +
                R"(" /quiet /promptrestart ALLUSERS=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS="""a b"" --x")");
}

TEST_F(InstallUpdate, StartsTheInstallerFoundInAStoredArchive) {
  const fs::path source = scratch_.path() / "src";
  fs::create_directories(source);
  test::write_file(source / "notes.txt", "notes");
  test::write_file(source / "Ferroway.msi", kMsiBytes);
  // The -0 option stores the entries uncompressed, and running inside the source folder keeps
  // their names free of directories.
  ASSERT_EQ(test::run_tool({"zip", "-q", "-0", "../package.zip", "notes.txt", "Ferroway.msi"}, source), 0);

  EXPECT_EQ(install(windows_environment(), test::read_file(scratch_.path() / "package.zip")), 0);
  const auto folders = package_folders();
  ASSERT_EQ(folders.size(), 1u);
  // The other entry is unpacked too, and the installer keeps its name from the archive instead of
  // getting a versioned one.
  EXPECT_EQ(test::read_file(folders[0] / "notes.txt"), "notes");
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_TRUE(
      shell_.started[0].second.starts_with("/i \"" + (folders[0] / "Ferroway.msi").string() + "\" /passive "))
      << shell_.started[0].second;
}

TEST_F(InstallUpdate, HandsTheInstallerFileToTheDefaultHandlerWhereItCannotRunAsACommand) {
  EXPECT_EQ(install(InstallEnvironment{temp_, std::nullopt, InstallerLaunch::default_handler}, kMsiBytes), 0);
  const auto folders = package_folders();
  ASSERT_EQ(folders.size(), 1u);
  // The default handler receives the file path alone, so neither the mode nor the program's
  // arguments are passed on.
  EXPECT_EQ(shell_.opened, std::vector<std::string>{(folders[0] / "Ferroway-0.2.0-installer.msi").string()});
  EXPECT_TRUE(shell_.started.empty());
}

TEST_F(InstallUpdate, ARefusedOpenActionRejectsAndTheShellKeepsRunning) {
  shell_.refusal = "Failed to execute child process (No such file or directory)";
  for (auto launch : {InstallerLaunch::command_line, InstallerLaunch::default_handler}) {
    Result<void> returned;
    EXPECT_EQ(install(InstallEnvironment{temp_, std::nullopt, launch}, kSetupBytes, &returned), std::nullopt);
    ASSERT_FALSE(returned.ok());
    EXPECT_EQ(returned.error().message, *shell_.refusal);
  }
  // What was written stays.
  for (const auto& folder : package_folders())
    EXPECT_TRUE(fs::exists(folder / "Ferroway-0.2.0-installer.exe"));
  // Each attempt draws its own folder and a refusal removes nothing, so two launches leave two.
  EXPECT_EQ(package_folders().size(), 2u);
}

TEST_F(InstallUpdate, RefusesAnUnrecognisedPackageBeforeWritingAnything) {
  // The second literal is split because E is a hex digit and would be read as part of the escape
  // before it. The last one is only half of a zip file's four-byte signature.
  for (const std::string& package : {std::string(),
                                     std::string("\x7F"
                                                 "ELF\x02\x01\x01"),
                                     std::string("PK")}) {
    Result<void> returned;
    EXPECT_EQ(install(windows_environment(), package, &returned), std::nullopt);
    ASSERT_FALSE(returned.ok());
    EXPECT_EQ(returned.error().message, texts::kInvalidBinaryFormat);
  }
  EXPECT_TRUE(package_folders().empty());
  EXPECT_TRUE(shell_.started.empty());
}

TEST_F(InstallUpdate, AFileSystemFailureGivesTheSystemsText) {
  Result<void> returned;
  EXPECT_EQ(install(InstallEnvironment{temp_ / "missing", std::nullopt, InstallerLaunch::command_line},
                    kSetupBytes, &returned),
            std::nullopt);
  ASSERT_FALSE(returned.ok());
  // The system's text comes through alone, with no path or prefix added.
  EXPECT_EQ(returned.error().message, "No such file or directory");
}

TEST_F(InstallUpdate, UsesTMPDIRAndTheDefaultHandlerOnThisSystem) {
  const char* saved = std::getenv("TMPDIR");
  // Copied at once, because changing the variable may invalidate the pointer; afterwards the
  // pointer only tells whether it was set.
  const std::string saved_value = saved ? saved : "";
  ::setenv("TMPDIR", temp_.c_str(), 1);
  try {
    (void)install_update(kSetupBytes, target_, shell_, exit_);
    ADD_FAILURE() << "the install returned";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  // Restored before the assertions, since a failing ASSERT leaves the test at once and would skip
  // it.
  saved ? ::setenv("TMPDIR", saved_value.c_str(), 1) : ::unsetenv("TMPDIR");
  ASSERT_EQ(package_folders().size(), 1u);
  EXPECT_EQ(shell_.opened,
            std::vector<std::string>{(package_folders()[0] / "Ferroway-0.2.0-installer.exe").string()});
}

TEST_F(InstallUpdate, EachInstallDrawsANewPackageFolder) {
  std::set<fs::path> folders;
  for (int i = 0; i < 40; ++i) {
    auto folder = create_package_directory(temp_, "Ferroway", "0.2.0");
    ASSERT_TRUE(folder.ok()) << folder.error().message;
    folders.insert(*folder);
  }
  // A set drops equal paths, so 40 entries mean that no two draws gave the same folder.
  EXPECT_EQ(folders.size(), 40u);
}

// The real end: a child process runs the install with an exit that ends it.
class ExitingProcess : public ProcessExit {
 public:
  [[noreturn]] void exit(int code) override { std::exit(code); }
};

TEST_F(InstallUpdate, EndsTheProcessWithStatusZeroOnceTheInstallerStarted) {
  // This style starts the test program anew for the child, which builds its own fixture and
  // temporary folder.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ExitingProcess exiting;
  // If the install returns, the child prints the result and ends with 3, so a return cannot pass
  // for the expected exit with 0.
  EXPECT_EXIT(
      {
        auto result = install_update_in(windows_environment(), kMsiBytes, target_, shell_, exiting);
        std::fprintf(stderr, "returned: %s\n", result.ok() ? "ok" : result.error().message.c_str());
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ferroway::integration::updater
