/*
 * Checks how the install environment is read from process variables, using a scope guard that sets
 * or clears a variable and restores it afterwards so that values do not leak into later tests.
 */
#include "integration/updater/install/install_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ferroway::integration::updater {
namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedVariable {
 public:
  // The name is kept as a pointer, so it must outlive the guard. A null value unsets the variable.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { saved_ ? ::setenv(name_, saved_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(InstallEnvironment, ReadsEnvironmentTextOnlyWhenItIsValidText) {
  {
    ScopedVariable root("SYSTEMROOT", "C:\\Windows");
    EXPECT_EQ(current_install_environment().system_root, "C:\\Windows");
  }
  // An unset variable and one holding the byte FF, which valid UTF-8 cannot contain, both read as
  // nothing.
  for (const char* value : {static_cast<const char*>(nullptr), "C:\\Win\xff"}) {
    ScopedVariable root("SYSTEMROOT", value);
    EXPECT_EQ(current_install_environment().system_root, std::nullopt);
  }
}

TEST(InstallEnvironment, TakesTheTemporaryFolderFromTMPDIR) {
  const std::pair<const char*, std::string> cases[] = {
      {"/var/tmp/user one", "/var/tmp/user one"}, {"", "/tmp"}, {nullptr, "/tmp"}};
  // An empty value counts as unset: both give /tmp.
  for (const auto& [tmpdir, folder] : cases) {
    ScopedVariable variable("TMPDIR", tmpdir);
    EXPECT_EQ(temporary_folder(), folder);
  }
  EXPECT_EQ(installer_launch(), InstallerLaunch::default_handler);
}

}  // namespace
}  // namespace ferroway::integration::updater
