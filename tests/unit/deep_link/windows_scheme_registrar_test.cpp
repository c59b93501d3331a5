/*
 * Checks the registry layout with which a URL scheme is tied to the program on Windows, using an
 * in-memory registry in place of the real one. Registering writes four values under the current
 * user's classes. The is_registered query builds the command the running program would have
 * written and compares it with the stored one, as seen through the user and machine trees
 * together. Unregistering clears the machine tree before the user tree. The last test covers how a
 * program path with the verbatim prefix is shortened before it goes into such a command.
 */
#include "integration/deep_link/windows_scheme_registrar.h"

#include <gtest/gtest.h>

#include "integration/deep_link/memory_registry.h"

namespace ferroway::integration {
namespace {

constexpr const char* kProgram = "C:\\Program Files\\Ferroway\\ferroway.exe";
// The key whose default value holds the command line; tests write to it directly to set up states
// that registering would not produce.
constexpr const char* kCommandKey = "Software\\Classes\\ferroway\\shell\\open\\command";

class WindowsLayoutTest : public ::testing::Test {
 protected:
  // The path comes from a callable, so one test can hold several registrars that share this
  // registry but claim to be different programs.
  WindowsSchemeRegistrar registrar_for(std::string path) {
    return WindowsSchemeRegistrar(registry, "com.balvek.ferroway",
                                  [path]() -> Result<std::string> { return path; });
  }
  std::shared_ptr<MemoryRegistry> registry = std::make_shared<MemoryRegistry>();
};

TEST_F(WindowsLayoutTest, RegisterWritesTheUserClassKeysInOrder) {
  auto registrar = registrar_for(kProgram);
  ASSERT_TRUE(registrar.register_scheme("ferroway").ok());
  // Each write is flattened to root\key|name|data, which lets one comparison cover the order as
  // well as the contents.
  std::vector<std::string> written;
  for (const auto& w : registry->writes()) {
    written.push_back(std::string(registry_root_name(w.root)) + "\\" + w.key + "|" + w.name + "|" + w.data);
  }
  // Two bars in a row mean an empty name, which is the key's default value. "URL Protocol" is the
  // reverse: a named value with empty data, whose presence marks the class as a URL scheme for
  // Windows. The program is quoted in the command because its path contains a space, and %1
  // receives the link.
  EXPECT_EQ(written, (std::vector<std::string>{
                         "HKEY_CURRENT_USER\\Software\\Classes\\ferroway||URL:com.balvek.ferroway protocol",
                         "HKEY_CURRENT_USER\\Software\\Classes\\ferroway|URL Protocol|",
                         "HKEY_CURRENT_USER\\Software\\Classes\\ferroway\\DefaultIcon||" +
                             std::string(kProgram) + ",0",
                         "HKEY_CURRENT_USER\\Software\\Classes\\ferroway\\shell\\open\\command||\"" +
                             std::string(kProgram) + "\" \"%1\"",
                     }));
}

TEST_F(WindowsLayoutTest, IsRegisteredExactlyForTheRunningProgram) {
  auto registrar = registrar_for(kProgram);
  EXPECT_EQ(*registrar.is_registered("ferroway"), false);  // no command key: false, not an error
  ASSERT_TRUE(registrar.register_scheme("ferroway").ok());
  EXPECT_EQ(*registrar.is_registered("ferroway"), true);
  EXPECT_EQ(*registrar.is_registered("FERROWAY"), true);  // registry keys ignore case
  // The key exists by now, but its command names another program, so the answer is false.
  EXPECT_EQ(*registrar_for("C:\\Other\\app.exe").is_registered("ferroway"), false);
  // The comparison is byte for byte: another case of the same path is another command.
  EXPECT_EQ(*registrar_for("c:\\program files\\ferroway\\ferroway.exe").is_registered("ferroway"), false);
  // A verbatim path that is valid without its prefix registers without it.
  auto verbatim = registrar_for(std::string("\\\\?\\") + kProgram);
  // Nothing new was written for this registrar. It matches because its path is shortened to the
  // same text the first one registered.
  EXPECT_EQ(*verbatim.is_registered("ferroway"), true);
}

TEST_F(WindowsLayoutTest, ReadErrorsOfTheCommandValue) {
  auto registrar = registrar_for(kProgram);
  // What registering would have stored for kProgram, so that the type and the trailing characters
  // are the sole differences in the cases below.
  const std::u16string command = u"\"C:\\Program Files\\Ferroway\\ferroway.exe\" \"%1\"";
  // Trailing NULs are dropped; an expandable string counts as text.
  registry->put(RegistryRoot::current_user, kCommandKey, "",
                {RegistryValueType::expand_string, command + u'\0' + u'\0'});
  EXPECT_EQ(*registrar.is_registered("ferroway"), true);
  // The text is the right one, but a type that is not text makes the read fail instead of
  // answering false.
  registry->put(RegistryRoot::current_user, kCommandKey, "", {RegistryValueType::other, command});
  EXPECT_EQ(registrar.is_registered("ferroway").error().message, kInvalidDataText);
  // D800 is the first half of a surrogate pair and no second half follows, so the text has no
  // valid Unicode conversion.
  registry->put(RegistryRoot::current_user, kCommandKey, "",
                {RegistryValueType::string, u"\"C:\\x\xD800.exe\" \"%1\""});
  EXPECT_EQ(registrar.is_registered("ferroway").error().message, kNoUnicodeTranslationText);
  // The key opens but has no default value: that read error is the answer.
  auto bare = std::make_shared<MemoryRegistry>();
  // A value named "other" creates the key without giving it a default value. It sits in the
  // machine tree, which shows that the query looks there as well.
  bare->put(RegistryRoot::local_machine, kCommandKey, "other", {RegistryValueType::string, u"x"});
  WindowsSchemeRegistrar machine(bare, "com.balvek.ferroway", [] { return Result<std::string>(kProgram); });
  EXPECT_EQ(machine.is_registered("ferroway").error().message, "The system cannot find the file specified.");
}

TEST_F(WindowsLayoutTest, TheUserViewHidesTheMachineRegistration) {
  auto registrar = registrar_for(kProgram);
  registry->put(RegistryRoot::local_machine, kCommandKey, "",
                {RegistryValueType::string, u"\"C:\\Other\\app.exe\" \"%1\""});
  // With no user key the machine's command is read, and it belongs to another program.
  EXPECT_EQ(*registrar.is_registered("ferroway"), false);
  ASSERT_TRUE(registrar.register_scheme("ferroway").ok());
  // The user's command now takes precedence, although the machine's entry is still there
  // unchanged.
  EXPECT_EQ(*registrar.is_registered("ferroway"), true);
}

TEST_F(WindowsLayoutTest, UnregisterRemovesMachineThenUserTrees) {
  auto registrar = registrar_for(kProgram);
  // Registered nowhere: no error.
  EXPECT_TRUE(registrar.unregister_scheme("ferroway").ok());

  ASSERT_TRUE(registrar.register_scheme("ferroway").ok());
  registry->put(RegistryRoot::local_machine, kCommandKey, "", {RegistryValueType::string, u"x"});
  ASSERT_TRUE(registrar.unregister_scheme("ferroway").ok());
  // Removing the scheme's key takes its subkeys along, while the parent "Classes" key has to
  // survive for the other schemes.
  EXPECT_FALSE(registry->can_open(RegistryRoot::local_machine, "Software\\Classes\\ferroway"));
  EXPECT_FALSE(registry->can_open(RegistryRoot::current_user, "Software\\Classes\\ferroway"));
  EXPECT_TRUE(registry->can_open(RegistryRoot::current_user, "Software\\Classes"));
  EXPECT_EQ(*registrar.is_registered("ferroway"), false);

  // Without the rights to remove the machine's keys the command fails, and the user's keys stay.
  ASSERT_TRUE(registrar.register_scheme("ferroway").ok());
  registry->put(RegistryRoot::local_machine, kCommandKey, "", {RegistryValueType::string, u"x"});
  // The user tree is populated at this point, so the check below can tell whether the removal
  // stopped at the machine tree or went on.
  registry->deny_delete(RegistryRoot::local_machine, "Software\\Classes\\ferroway");
  // Since the machine tree comes first, its failure ends the call before the user tree is touched.
  EXPECT_EQ(registrar.unregister_scheme("ferroway").error().message, "Access is denied.");
  EXPECT_TRUE(registry->can_open(RegistryRoot::current_user, "Software\\Classes\\ferroway"));
}

TEST_F(WindowsLayoutTest, RegisterStopsAtAMissingProgramPath) {
  WindowsSchemeRegistrar lost(registry, "com.balvek.ferroway",
                              [] { return Result<std::string>(Error{"no path"}); });
  EXPECT_EQ(lost.register_scheme("ferroway").error().message, "no path");
  // The path is needed for the last two values only, but it is obtained before the first write, so
  // a failure leaves no half-made registration.
  EXPECT_TRUE(registry->writes().empty());
}

TEST(WindowsProgramPath, PrefixIsDroppedOnlyWhenThePathStaysValid) {
  struct Case {
    std::string path;
    std::string simplified;
  };
  // With "C:\" in front this makes 263 characters, more than the classic Windows path limit of
  // 260, so the prefix has to stay.
  const std::string long_tail(260, 'a');
  // The prefix switches off the usual Windows path rules, so it stays wherever those rules would
  // change the meaning: device names such as CON or lpt1.txt, components ending in a dot or space,
  // "..", a forbidden character, and UNC paths. A path without the prefix comes back unchanged.
  const Case cases[] = {
      {"C:\\Program Files\\Ferroway\\ferroway.exe", "C:\\Program Files\\Ferroway\\ferroway.exe"},
      {"\\\\?\\C:\\Program Files\\Ferroway\\ferroway.exe", "C:\\Program Files\\Ferroway\\ferroway.exe"},
      {"\\\\?\\C:\\dir\\CON\\ferroway.exe", "\\\\?\\C:\\dir\\CON\\ferroway.exe"},
      {"\\\\?\\C:\\dir\\lpt1.txt\\ferroway.exe", "\\\\?\\C:\\dir\\lpt1.txt\\ferroway.exe"},
      {"\\\\?\\C:\\dir.\\ferroway.exe", "\\\\?\\C:\\dir.\\ferroway.exe"},
      {"\\\\?\\C:\\dir \\ferroway.exe", "\\\\?\\C:\\dir \\ferroway.exe"},
      {"\\\\?\\C:\\a\\..\\ferroway.exe", "\\\\?\\C:\\a\\..\\ferroway.exe"},
      {"\\\\?\\C:\\a\\b|c.exe", "\\\\?\\C:\\a\\b|c.exe"},
      {"\\\\?\\C:\\" + long_tail, "\\\\?\\C:\\" + long_tail},
      {"\\\\?\\UNC\\server\\share\\ferroway.exe", "\\\\?\\UNC\\server\\share\\ferroway.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(simplified_program_path(c.path), c.simplified) << c.path;
}

}  // namespace
}  // namespace ferroway::integration
