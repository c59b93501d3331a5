// The freedesktop scheme registration in a temporary user data and configuration folder, beside an
// installed entry in a temporary system data folder, checked with the freedesktop tools themselves.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "integration/shell/harness.h"
#include "platform/gtk/desktop/xdg_scheme_registrar.h"

namespace ferroway::testing {
namespace {

constexpr const char* kAppId = "com.balvek.ferroway";
constexpr const char* kInstalledId = "com.balvek.ferroway.desktop";
constexpr const char* kOwnId = "com.balvek.ferroway.LinkHandler.desktop";
// What the Debian package installs: the program by its bare name, found on PATH.
constexpr const char* kInstalledEntry =
    "[Desktop Entry]\nType=Application\nName=Ferroway\nExec=ferroway %u\nIcon=com.balvek.ferroway\n"
    "Terminal=false\nCategories=Network;\nMimeType=x-scheme-handler/ferroway;\n";

// stdout of a shell command line (the test's own, fixed text), without its last line break.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 512> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    pclose(pipe);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string default_for(const std::string& scheme) {
  return output_of("xdg-mime query default x-scheme-handler/" + scheme);
}

class XdgRegistrarTest : public ::testing::Test {
 protected:
  XdgRegistrarTest() {
    // Set before GLib first reads them; each test runs in a process of its own.
    setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (home.path / "system").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (home.path / "system-config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home.path / "runtime").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    // "ferroway" on PATH is this test program, as /usr/bin/ferroway is the installed front program.
    fs::create_directories(home.path / "bin");
    if (self.ok()) fs::create_symlink(*self, home.path / "bin/ferroway");
    setenv("PATH", ((home.path / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
  }
  std::shared_ptr<integration::SchemeRegistrar> registrar(Result<std::string> program) {
    return platform::gtk::make_xdg_scheme_registrar(kAppId, "Ferroway", [program] { return program; });
  }
  void install(const std::string& entry) {
    fs::create_directories(installed_file().parent_path());
    std::ofstream(installed_file()) << entry;
  }
  fs::path own_file() const { return home.path / "data/applications" / kOwnId; }
  fs::path shadow_file() const { return home.path / "data/applications" / kInstalledId; }
  fs::path installed_file() const { return home.path / "system/applications" / kInstalledId; }
  fs::path mimeapps() const { return home.path / "config/mimeapps.list"; }

  const Result<std::string> self = platform::gtk::running_program_path();
  TempDir home;
};

TEST_F(XdgRegistrarTest, RegisterMakesThisProgramTheDefaultAndUnregisterUndoesIt) {
  ASSERT_TRUE(self.ok());
  auto ours = registrar(*self);
  EXPECT_EQ(*ours->is_registered("ferroway"), false);

  ASSERT_TRUE(ours->register_scheme("ferroway").ok());
  ASSERT_TRUE(fs::exists(own_file()));
  const std::string entry = read_file(own_file());
  EXPECT_NE(entry.find("Exec=\"" + *self + "\" %u"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/ferroway;"), std::string::npos) << entry;
  EXPECT_EQ(std::system(("desktop-file-validate '" + own_file().string() + "'").c_str()), 0);
  EXPECT_EQ(default_for("ferroway"), kOwnId);
  EXPECT_NE(output_of("gio mime x-scheme-handler/ferroway").find(std::string(": ") + kOwnId),
            std::string::npos);
  EXPECT_EQ(*ours->is_registered("ferroway"), true);
  // Another program is not the handler.
  EXPECT_EQ(*registrar(std::string("/usr/bin/true"))->is_registered("ferroway"), false);

  ASSERT_TRUE(ours->unregister_scheme("ferroway").ok());
  EXPECT_FALSE(fs::exists(own_file()));
  EXPECT_EQ(default_for("ferroway"), "");
  EXPECT_EQ(*ours->is_registered("ferroway"), false);
  // Nothing registered: still no error.
  EXPECT_TRUE(ours->unregister_scheme("ferroway").ok());
}

TEST_F(XdgRegistrarTest, UnregisterLeavesOtherSchemesAndOtherProgramsAlone) {
  ASSERT_TRUE(self.ok());
  // Another program is the user's default for a third scheme.
  fs::create_directories(mimeapps().parent_path());
  std::ofstream(mimeapps())
      << "# the user's own\n[Default Applications]\nx-scheme-handler/mail=other.desktop;\n";
  auto ours = registrar(*self);
  ASSERT_TRUE(ours->register_scheme("ferroway").ok());
  ASSERT_TRUE(ours->register_scheme("ferroway-beta").ok());
  ASSERT_TRUE(ours->unregister_scheme("ferroway").ok());
  EXPECT_TRUE(fs::exists(own_file()));
  EXPECT_EQ(default_for("ferroway-beta"), kOwnId);
  EXPECT_EQ(default_for("ferroway"), "");
  EXPECT_NE(read_file(mimeapps()).find("x-scheme-handler/mail=other.desktop;"), std::string::npos);
  EXPECT_NE(read_file(mimeapps()).find("# the user's own"), std::string::npos);
  const std::string entry = read_file(own_file());
  EXPECT_EQ(entry.find("x-scheme-handler/ferroway;"), std::string::npos) << entry;

  // A program path that cannot be found fails the command with its error.
  EXPECT_EQ(registrar(Error{"cannot read /proc/self/exe"})->register_scheme("x").error().message,
            "cannot read /proc/self/exe");
}

// The installed entry keeps its place in the menus: it becomes the default when it opens the scheme
// with this program, and otherwise an entry of another desktop ID does the job.
TEST_F(XdgRegistrarTest, NeverHidesTheInstalledEntry) {
  ASSERT_TRUE(self.ok());
  const std::string installed = kInstalledEntry;
  struct Case {
    const char* what;
    std::string entry;
    const char* scheme;
    const char* handler;
  };
  const std::vector<Case> cases = {
      {"installed entry opens the scheme with this program", installed, "ferroway", kInstalledId},
      {"installed entry runs another program",
       "[Desktop Entry]\nType=Application\nName=Ferroway\nExec=/usr/bin/true %u\n"
       "MimeType=x-scheme-handler/ferroway;\n",
       "ferroway", kOwnId},
      {"installed entry lacks the scheme", installed, "ferroway-beta", kOwnId},
      {"installed entry is hidden", installed + "Hidden=true\n", "ferroway", kOwnId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    install(c.entry);
    auto ours = registrar(*self);
    ASSERT_TRUE(ours->register_scheme(c.scheme).ok());
    EXPECT_FALSE(fs::exists(shadow_file()));
    EXPECT_EQ(read_file(installed_file()), c.entry);
    EXPECT_EQ(fs::exists(own_file()), std::string(c.handler) == kOwnId);
    EXPECT_EQ(default_for(c.scheme), c.handler);
    EXPECT_EQ(*ours->is_registered(c.scheme), true);

    ASSERT_TRUE(ours->unregister_scheme(c.scheme).ok());
    EXPECT_EQ(*ours->is_registered(c.scheme), false);
    EXPECT_FALSE(fs::exists(own_file()));
    const std::string list = read_file(mimeapps());
    EXPECT_EQ(list.find(kInstalledId), std::string::npos) << list;
    EXPECT_EQ(list.find(kOwnId), std::string::npos) << list;
    EXPECT_EQ(read_file(installed_file()), c.entry);
  }
}

// The desktop entry format quotes and escapes the program path; reading it back gives the same path.
TEST_F(XdgRegistrarTest, AProgramPathWithReservedCharactersReadsBackAsRegistered) {
  const std::string program = "/opt/100% fer\"way\"/$HOME/`x`/back\\slash/ferroway";
  auto ours = registrar(program);
  ASSERT_TRUE(ours->register_scheme("ferroway").ok());
  EXPECT_EQ(std::system(("desktop-file-validate '" + own_file().string() + "'").c_str()), 0);
  EXPECT_EQ(*ours->is_registered("ferroway"), true);
  EXPECT_EQ(*registrar(std::string("/opt/100%% fer\"way\"/$HOME/`x`/back\\slash/ferroway"))
                 ->is_registered("ferroway"),
            false);
}

// A mimeapps.list kept elsewhere (a user's dotfiles) and linked in stays linked; its target is edited.
TEST_F(XdgRegistrarTest, EditsMimeappsListThroughItsSymbolicLink) {
  ASSERT_TRUE(self.ok());
  const fs::path kept = home.path / "dotfiles/mimeapps.list";
  fs::create_directories(kept.parent_path());
  fs::create_directories(mimeapps().parent_path());
  std::ofstream(kept) << "# in my dotfiles\n[Default Applications]\nx-scheme-handler/mail=other.desktop;\n";
  fs::create_symlink("../dotfiles/mimeapps.list", mimeapps());
  auto ours = registrar(*self);

  ASSERT_TRUE(ours->register_scheme("ferroway").ok());
  EXPECT_TRUE(fs::is_symlink(mimeapps()));
  EXPECT_NE(read_file(kept).find(std::string("x-scheme-handler/ferroway=") + kOwnId), std::string::npos);
  EXPECT_NE(read_file(kept).find("# in my dotfiles"), std::string::npos);
  EXPECT_EQ(default_for("ferroway"), kOwnId);

  ASSERT_TRUE(ours->unregister_scheme("ferroway").ok());
  EXPECT_TRUE(fs::is_symlink(mimeapps()));
  EXPECT_EQ(read_file(kept).find("x-scheme-handler/ferroway"), std::string::npos);
  EXPECT_NE(read_file(kept).find("x-scheme-handler/mail=other.desktop;"), std::string::npos);
}

// Registrations from many threads (each its own registrar, as two copies of the shell would be) lose
// none of each other's edits to the shared files.
TEST_F(XdgRegistrarTest, ConcurrentRegistrationsLoseNoEdit) {
  ASSERT_TRUE(self.ok());
  install(kInstalledEntry);
  std::vector<std::string> schemes = {"ferroway"};  // the installed entry's
  for (int i = 1; i < 8; ++i) schemes.push_back("ferroway-" + std::to_string(i));
  const auto all = [&](const std::function<void(integration::SchemeRegistrar&, const std::string&)>& work) {
    std::vector<std::thread> threads;
    for (const auto& scheme : schemes) {
      threads.emplace_back([&, scheme] {
        auto ours = registrar(*self);
        work(*ours, scheme);
      });
    }
    for (auto& thread : threads) thread.join();
  };

  std::atomic<int> failures = 0;
  all([&](integration::SchemeRegistrar& ours, const std::string& scheme) {
    for (int round = 0; round < 10; ++round) {
      failures += !ours.register_scheme(scheme).ok();
      failures += !ours.unregister_scheme(scheme).ok();
      failures += !ours.register_scheme(scheme).ok();
    }
  });
  EXPECT_EQ(failures, 0);
  const std::string entry = read_file(own_file());
  for (const auto& scheme : schemes) {
    SCOPED_TRACE(scheme);
    EXPECT_EQ(default_for(scheme), scheme == "ferroway" ? kInstalledId : kOwnId);
    EXPECT_EQ(entry.find("x-scheme-handler/" + scheme + ";") == std::string::npos, scheme == "ferroway")
        << entry;
  }

  all([&](integration::SchemeRegistrar& ours, const std::string& scheme) {
    failures += !ours.unregister_scheme(scheme).ok();
  });
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(fs::exists(own_file()));
  EXPECT_EQ(read_file(mimeapps()).find("x-scheme-handler/ferroway"), std::string::npos);
}

}  // namespace
}  // namespace ferroway::testing
