// The freedesktop scheme registration in a temporary user data and configuration folder, checked
// with the freedesktop tools themselves.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "integration/shell/harness.h"
#include "platform/gtk/xdg_scheme_registrar.h"

namespace ferroway::testing {
namespace {

constexpr const char* kDesktopId = "com.balvek.ferroway.desktop";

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

class XdgRegistrarTest : public ::testing::Test {
 protected:
  XdgRegistrarTest() {
    // Set before GLib first reads them; each test runs in a process of its own.
    setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (home.path / "system").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (home.path / "system-config").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  std::shared_ptr<integration::SchemeRegistrar> registrar(Result<std::string> program) {
    return platform::gtk::make_xdg_scheme_registrar(kDesktopId, "Ferroway", [program] { return program; });
  }
  fs::path desktop_file() const { return home.path / "data/applications" / kDesktopId; }

  TempDir home;
};

TEST_F(XdgRegistrarTest, RegisterMakesThisProgramTheDefaultAndUnregisterUndoesIt) {
  const auto self = platform::gtk::running_program_path();
  ASSERT_TRUE(self.ok());
  auto ours = registrar(*self);
  EXPECT_EQ(*ours->is_registered("ferroway"), false);

  ASSERT_TRUE(ours->register_scheme("ferroway").ok());
  ASSERT_TRUE(fs::exists(desktop_file()));
  const std::string entry = read_file(desktop_file());
  EXPECT_NE(entry.find("Exec=\"" + *self + "\" %u"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/ferroway;"), std::string::npos) << entry;
  EXPECT_EQ(std::system(("desktop-file-validate '" + desktop_file().string() + "'").c_str()), 0);
  EXPECT_EQ(output_of("xdg-mime query default x-scheme-handler/ferroway"), kDesktopId);
  EXPECT_NE(output_of("gio mime x-scheme-handler/ferroway").find(std::string(": ") + kDesktopId),
            std::string::npos);
  EXPECT_EQ(*ours->is_registered("ferroway"), true);
  // Another program is not the handler.
  EXPECT_EQ(*registrar(std::string("/usr/bin/true"))->is_registered("ferroway"), false);

  ASSERT_TRUE(ours->unregister_scheme("ferroway").ok());
  EXPECT_FALSE(fs::exists(desktop_file()));
  EXPECT_EQ(output_of("xdg-mime query default x-scheme-handler/ferroway"), "");
  EXPECT_EQ(*ours->is_registered("ferroway"), false);
  // Nothing registered: still no error.
  EXPECT_TRUE(ours->unregister_scheme("ferroway").ok());
}

TEST_F(XdgRegistrarTest, UnregisterLeavesOtherSchemesAndOtherProgramsAlone) {
  const auto self = platform::gtk::running_program_path();
  ASSERT_TRUE(self.ok());
  // Another program is the user's default for a third scheme.
  const fs::path mimeapps = home.path / "config/mimeapps.list";
  fs::create_directories(mimeapps.parent_path());
  std::ofstream(mimeapps)
      << "# the user's own\n[Default Applications]\nx-scheme-handler/mail=other.desktop;\n";
  auto ours = registrar(*self);
  ASSERT_TRUE(ours->register_scheme("ferroway").ok());
  ASSERT_TRUE(ours->register_scheme("ferroway-beta").ok());
  ASSERT_TRUE(ours->unregister_scheme("ferroway").ok());
  EXPECT_TRUE(fs::exists(desktop_file()));
  EXPECT_EQ(output_of("xdg-mime query default x-scheme-handler/ferroway-beta"), kDesktopId);
  EXPECT_EQ(output_of("xdg-mime query default x-scheme-handler/ferroway"), "");
  EXPECT_NE(read_file(mimeapps).find("x-scheme-handler/mail=other.desktop;"), std::string::npos);
  EXPECT_NE(read_file(mimeapps).find("# the user's own"), std::string::npos);
  const std::string entry = read_file(desktop_file());
  EXPECT_EQ(entry.find("x-scheme-handler/ferroway;"), std::string::npos) << entry;

  // A program path that cannot be found fails the command with its error.
  EXPECT_EQ(registrar(Error{"cannot read /proc/self/exe"})->register_scheme("x").error().message,
            "cannot read /proc/self/exe");
}

}  // namespace
}  // namespace ferroway::testing
