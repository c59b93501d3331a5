#include "integration/updater/deb/deb_install.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "integration/updater/deb/deb_texts.h"
#include "integration/updater/deb/spawn_process_runner.h"

namespace ferroway::integration::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ExitCalled {
  int code;
};

// Records the end instead of suffering it: the throw unwinds the install step back to the test.
class RecordingExit final : public ProcessExit {
 public:
  [[noreturn]] void exit(int code) override { throw ExitCalled{code}; }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A temporary directory for the package, a stand-in pkexec first on PATH that records its argument
// vector and answers a chosen status, and a stand-in installed shell that records its arguments.
class DebInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/deb-install-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root_ = pattern;
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "tmp");
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    if (const char* tmpdir = std::getenv("TMPDIR")) saved_tmpdir_ = tmpdir;
    setenv("PATH", ((root_ / "bin").string() + ":" + saved_path_).c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    write_script(root_ / "ferroway", "printf '%s\\n' \"$@\" > '" + (root_ / "relaunch.tmp").string() +
                                         "'\nmv '" + (root_ / "relaunch.tmp").string() + "' '" +
                                         (root_ / "relaunched").string() + "'");
    target_ = {"Ferroway", "0.2.0", {}, (root_ / "ferroway").string(), std::nullopt};
  }

  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    if (saved_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // pkexec records its arguments and the package it was given, then runs `action`.
  void stand_in_pkexec(const std::string& action) {
    write_script(root_ / "bin" / "pkexec", "printf '%s\\n' \"$@\" > '" + (root_ / "pkexec.args").string() +
                                               "'\ncp \"$3\" '" + (root_ / "pkexec.package").string() +
                                               "'\n" + action);
  }

  // Runs the install step; answers its result, or the exit status it ended with.
  struct Outcome {
    Result<void> result;
    std::optional<int> exit_code;
  };
  Outcome install(const std::string& package) {
    RecordingExit exit;
    try {
      return {install_deb_update(package, target_, *runner_, exit), std::nullopt};
    } catch (const ExitCalled& called) {
      return {Result<void>{}, called.code};
    }
  }

  bool wait_for(const fs::path& path) {
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      if (fs::exists(path)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  fs::path root_;
  std::string saved_path_;
  std::optional<std::string> saved_tmpdir_;
  DebInstallTarget target_;
  std::shared_ptr<ProcessRunner> runner_ = make_spawn_process_runner();
};

TEST(DebInstallCommand, PkexecRunsDpkgOnThePackage) {
  EXPECT_EQ(deb_install_command("/tmp/Ferroway-0.2.0-updater-aB3dE9/Ferroway-0.2.0-installer.deb"),
            (std::vector<std::string>{"pkexec", "dpkg", "-i",
                                      "/tmp/Ferroway-0.2.0-updater-aB3dE9/Ferroway-0.2.0-installer.deb"}));
}

TEST_F(DebInstall, SuccessWritesThePackageInstallsItStartsTheShellAgainAndEndsWithZero) {
  stand_in_pkexec("exit 0");
  target_.program_args = {"ferroway://app/projects/7?tab=a b", "--name=x y", "", "$HOME;`id`"};
  const std::string package("!<arch>\ndebian-binary\0\x01\xff", 24);
  // Stands for this shell, which goes on running (and holding Control+K) until its exit is done.
  const pid_t running = fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    pause();
    _exit(0);
  }
  target_.started_after = running;

  const auto outcome = install(package);
  ASSERT_EQ(outcome.exit_code, 0);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(fs::exists(root_ / "relaunched")) << "the new copy started while the old one still ran";
  // Ended but not yet reaped by its parent, as a program is just after its exit: that counts as ended.
  kill(running, SIGKILL);
  const bool relaunched = wait_for(root_ / "relaunched");
  waitpid(running, nullptr, 0);

  // dpkg was asked, through pkexec, to install the package written to a new package directory.
  const auto args = lines(read_file(root_ / "pkexec.args"));
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "dpkg");
  EXPECT_EQ(args[1], "-i");
  const fs::path written = args[2];
  EXPECT_EQ(written.parent_path().parent_path(), root_ / "tmp");
  const std::string directory = written.parent_path().filename().string();
  const std::string prefix = "Ferroway-0.2.0-updater-";
  ASSERT_EQ(directory.size(), prefix.size() + 6) << directory;
  EXPECT_EQ(directory.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(std::all_of(directory.begin() + prefix.size(), directory.end(), [](unsigned char c) {
    return std::isalnum(c) != 0;
  })) << directory;
  EXPECT_EQ(written.filename(), "Ferroway-0.2.0-installer.deb");
  EXPECT_EQ(read_file(root_ / "pkexec.package"), package);
  EXPECT_EQ(read_file(written), package);  // left in place, as on Windows

  // The installed shell started again with this one's arguments, each intact.
  ASSERT_TRUE(relaunched);
  EXPECT_EQ(lines(read_file(root_ / "relaunched")), target_.program_args);
}

TEST_F(DebInstall, FailuresAnswerTheirTextAndKeepTheShellRunning) {
  struct Case {
    const char* pkexec;
    const char* text;
  };
  const Case cases[] = {
      {"exit 126", kDebAuthenticationFailed},  // the authentication dialog was dismissed
      {"exit 127", kDebAuthenticationFailed},  // not authorised
      {"exit 1", kDebInstallFailed},           // dpkg failed (a broken package, unmet dependencies)
      {"exit 2", kDebInstallFailed},          {"kill -KILL $$", kDebInstallFailed},  // ended by a signal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pkexec);
    stand_in_pkexec(c.pkexec);
    const auto outcome = install("package");
    EXPECT_FALSE(outcome.exit_code);
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error().message, c.text);
  }
  // Nothing was started again; the package directories stay, one per attempt.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(root_ / "relaunched"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "tmp"), fs::directory_iterator()), 5);
}

TEST_F(DebInstall, MissingPkexecOrUnwritableTemporaryDirectoryAnswersTheSystemsText) {
  // No pkexec on PATH at all.
  setenv("PATH", (root_ / "bin").c_str(), 1);
  auto outcome = install("package");
  EXPECT_FALSE(outcome.exit_code);
  ASSERT_FALSE(outcome.result.ok());
  EXPECT_NE(outcome.result.error().message.find("pkexec"), std::string::npos)
      << outcome.result.error().message;

  // The temporary directory cannot take the package directory.
  stand_in_pkexec("exit 0");
  setenv("TMPDIR", (root_ / "missing").c_str(), 1);
  outcome = install("package");
  EXPECT_FALSE(outcome.exit_code);
  ASSERT_FALSE(outcome.result.ok());
  EXPECT_FALSE(fs::exists(root_ / "pkexec.args"));
}

}  // namespace
}  // namespace ferroway::integration::updater
