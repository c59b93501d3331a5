// Opening for real on Linux: a handler registered for x-scheme-handler/https in a temporary
// XDG_DATA_HOME receives the URL as one argument, exactly as given; a named program gets it as its
// one argument; the system's text when neither can be done; the file manager's ShowItems (and the
// folder opened instead when there is no file manager).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "integration/notification/desktop_peer.h"
#include "platform/gtk/desktop/gio_shell_open.h"

namespace ferroway::testing {
namespace {

namespace fs = std::filesystem;

// A URL with what a careless launcher would split or interpret: spaces, quotes, ';', '$(...)', '%'.
const std::string kTrickyUrl = "https://example.com/a b/\"q\"'s?x=1;y=$(touch /tmp/pwned)&z=%20`id`#frag";

class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("ferroway-shell-open-" + std::to_string(getpid()));
    fs::create_directories(root / "data" / "applications");
    fs::create_directories(root / "config");
    // Before GIO first reads them; each test runs in a process of its own.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "none").c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "", 1);

    // The handler writes each argument to a file of its own (out/0, out/1, ...) and then marks the
    // folder done, so the test never reads half of it.
    handler = root / "handler.sh";
    std::ofstream(handler)
        << "#!/bin/sh\nout=\"" << (root / "out").string()
        << "\"\nmkdir -p \"$out\"\ni=0\nfor a in \"$@\"; do printf '%s' \"$a\" > \"$out/$i\"; "
           "i=$((i+1)); done\ntouch \"$out/done\"\n";
    fs::permissions(handler, fs::perms::owner_all);
    std::ofstream(root / "data" / "applications" / "ferroway-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" << handler.string()
        << " %u\nMimeType=x-scheme-handler/https;inode/directory;\nNoDisplay=true\n";
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=ferroway-test-handler.desktop\n"
           "inode/directory=ferroway-test-handler.desktop\n";
  }
  void TearDown() override { fs::remove_all(root); }

  // The arguments the handler was started with, once it has run.
  std::vector<std::string> handler_arguments() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(root / "out" / "done") && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!fs::exists(root / "out" / "done")) return {"(the handler did not run)"};
    std::vector<std::string> arguments;
    for (int i = 0; fs::exists(root / "out" / std::to_string(i)); ++i) {
      std::ifstream in(root / "out" / std::to_string(i), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      arguments.push_back(text.str());
    }
    return arguments;
  }

  fs::path root;
  fs::path handler;
  platform::gtk::GioShellOpen shell;
};

TEST_F(ShellOpenTest, TheDefaultHandlerGetsTheUrlIntactAsOneArgument) {
  ASSERT_TRUE(shell.open(kTrickyUrl).ok());
  EXPECT_EQ(handler_arguments(), std::vector<std::string>{kTrickyUrl});
  EXPECT_FALSE(fs::exists("/tmp/pwned"));
}

TEST_F(ShellOpenTest, ANamedProgramGetsTheUrlAsItsOneArgument) {
  ASSERT_TRUE(shell.open_with(handler.string(), kTrickyUrl).ok());
  EXPECT_EQ(handler_arguments(), std::vector<std::string>{kTrickyUrl});
}

TEST_F(ShellOpenTest, FailuresAnswerTheSystemsText) {
  auto no_program = shell.open_with("ferroway-no-such-program", "https://example.com/");
  ASSERT_FALSE(no_program.ok());
  EXPECT_NE(no_program.error().message.find("ferroway-no-such-program"), std::string::npos)
      << no_program.error().message;
  auto no_handler = shell.open("ferroway-unknown-scheme:thing");
  ASSERT_FALSE(no_handler.ok());
  EXPECT_FALSE(no_handler.error().message.empty());
}

TEST_F(ShellOpenTest, RevealAsksTheFileManagerToShowTheItems) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  DesktopPeer peer({"--file-manager"});
  ASSERT_TRUE(peer.ok());
  std::ofstream(root / "a file.txt") << "a";
  ASSERT_TRUE(shell.reveal({(root / "a file.txt").string(), (root / "data").string()}).ok());
  const auto calls = peer.calls("ShowItems", 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["uris"], nlohmann::json({"file://" + (root / "a%20file.txt").string(),
                                              "file://" + (root / "data").string()}));
}

TEST_F(ShellOpenTest, WithoutAFileManagerRevealOpensTheFolder) {
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  std::ofstream(root / "item.txt") << "a";
  ASSERT_TRUE(shell.reveal({(root / "item.txt").string()}).ok());
  // GIO hands a handler of local files the path rather than the file URI.
  EXPECT_EQ(handler_arguments(), std::vector<std::string>{root.string()});
}

}  // namespace
}  // namespace ferroway::testing
