#include "integration/updater/install/installer_command.h"

#include <gtest/gtest.h>

namespace ferroway::integration::updater {
namespace {

TEST(InstallerCommand, SetupArgumentsFollowRuleA) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {"/x", R"("/x")"},
      {R"(D:\data\)", R"(D:\data\)"},             // no space: backslashes stay as they are
      {R"(a\\b)", R"(a\\b)"},                     // a run not before a quote
      {R"(C:\My Files\)", R"("C:\My Files\\")"},  // enclosed: the final run doubles
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(x\"y)", R"(x\\\"y)"},  // a run before a quote doubles, plus one for the quote
      {R"(q")", R"(q\")"},
  };
  for (const auto& [argument, written] : cases)
    EXPECT_EQ(quote_setup_argument(argument), written) << argument;
}

TEST(InstallerCommand, InstallerPropertyArgumentsFollowRuleB) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("""")"},
      {"plain", "plain"},
      {"--flag=x", "--flag=x"},
      {"a b", R"(""a b"")"},
      {"--name=a b", R"(--name=""a b"")"},
      {"-x=1=2 3", R"(-x=""1=2 3"")"},
      {"name=a b", R"(""name=a b"")"},  // no leading "-"
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {R"(-k="v")", R"(-k=""""""v"""""")"},
  };
  for (const auto& [argument, written] : cases) {
    EXPECT_EQ(quote_installer_property_argument(argument), written) << argument;
  }
}

TEST(InstallerCommand, SetupProgramCommandLines) {
  struct Case {
    InstallMode mode;
    std::vector<std::string> installer_args;
    std::vector<std::string> program_args;
    std::string parameters;
  };
  const Case cases[] = {
      {InstallMode::passive, {}, {}, "/P /R /UPDATE /ARGS"},
      {InstallMode::quiet, {}, {}, "/S /R /UPDATE /ARGS"},
      {InstallMode::basic_ui, {}, {}, "/UPDATE /ARGS"},
      {InstallMode::passive,
       {"/D=C:\\Apps", "--fast"},
       {"a b", "/x", R"(D:\data\)", "ferroway://open"},
       R"(/P /R /UPDATE /ARGS "a b" "/x" D:\data\ "ferroway://open" /D=C:\Apps --fast)"},
  };
  for (const Case& c : cases) {
    const auto command = setup_program_command(R"(C:\Temp\F-0.2.0-updater-abc123\F-0.2.0-installer.exe)",
                                               c.mode, c.installer_args, c.program_args);
    EXPECT_EQ(command.program, R"(C:\Temp\F-0.2.0-updater-abc123\F-0.2.0-installer.exe)");
    EXPECT_EQ(command.parameters, c.parameters);
  }
}

TEST(InstallerCommand, WindowsInstallerCommandLines) {
  // A temporary folder under a user name with a space: the path stays one argument after "/i".
  const std::string path =
      R"(C:\Users\Ann Lee\AppData\Local\Temp\Ferroway-0.2.0-updater-k3TzQ9\Ferroway-0.2.0-installer.msi)";
  struct Case {
    InstallMode mode;
    std::vector<std::string> installer_args;
    std::vector<std::string> program_args;
    std::optional<std::string> system_root;
    std::string program;
    std::string parameters;
  };
  const Case cases[] = {
      {InstallMode::passive,
       {},
       {},
       R"(C:\Windows)",
       R"(C:\Windows\System32\msiexec.exe)",
       "/i \"" + path + R"(" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::quiet,
       {"ALLUSERS=1"},
       {"--name=a b", "a b", "x"},
       std::nullopt,
       "msiexec.exe",
       "/i \"" + path +
           R"(" /quiet /promptrestart ALLUSERS=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS="--name=""a b"" ""a b"" x")"},
      {InstallMode::basic_ui,
       {},
       {""},
       R"(D:\WINNT)",
       R"(D:\WINNT\System32\msiexec.exe)",
       "/i \"" + path + R"(" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="""""")"},
  };
  for (const Case& c : cases) {
    const auto command =
        windows_installer_command(path, c.mode, c.installer_args, c.program_args, c.system_root);
    EXPECT_EQ(command.program, c.program);
    EXPECT_EQ(command.parameters, c.parameters);
  }
}

}  // namespace
}  // namespace ferroway::integration::updater
