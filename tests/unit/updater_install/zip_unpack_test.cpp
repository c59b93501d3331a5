#include "integration/updater/install/zip_unpack.h"

#include <gtest/gtest.h>

#include "integration/updater/install/install_texts.h"
#include "unit/updater_install/test_tools.h"

namespace ferroway::integration::updater {
namespace {

namespace fs = std::filesystem;
using test::run_tool;

const std::string kMsiBytes = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(300, 'm');

// Archives made by the real zip tool from files laid out in a scratch folder.
class ZipUnpack : public ::testing::Test {
 protected:
  // Zips the files (relative path -> bytes) with the given zip options; returns the archive's bytes.
  std::string make_zip(const std::vector<std::pair<std::string, std::string>>& files,
                       const std::vector<std::string>& options) {
    const fs::path source = scratch_.path() / ("src" + std::to_string(++made_));
    for (const auto& [name, bytes] : files) {
      fs::create_directories((source / name).parent_path());
      test::write_file(source / name, bytes);
    }
    std::vector<std::string> argv{"zip", "-q", "-r", "-D"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("../out.zip");
    for (const auto& file : files) argv.push_back(file.first);
    fs::remove(scratch_.path() / "out.zip");
    EXPECT_EQ(run_tool(argv, source), 0);
    return test::read_file(scratch_.path() / "out.zip");
  }

  // Entry names cannot leave the folder through the zip tool: rename an entry in the archive's bytes
  // (local header and central directory alike; the checksums cover only the data).
  static std::string renamed(std::string archive, const std::string& from, const std::string& to) {
    EXPECT_EQ(from.size(), to.size());
    int count = 0;
    for (size_t at = archive.find(from); at != std::string::npos; at = archive.find(from, at + 1), ++count) {
      archive.replace(at, from.size(), to);
    }
    EXPECT_EQ(count, 2);
    return archive;
  }

  static std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempFolder scratch_{"ferroway-zip"};
  test::TempFolder target_{"ferroway-unpack"};
  int made_ = 0;
};

TEST_F(ZipUnpack, UnpacksStoredEntriesAndFindsTheTopLevelInstaller) {
  const auto archive = make_zip({{"README.txt", "read me"},
                                 {"tools/helper.exe", "MZhelper"},
                                 {"Ferroway-0.2.0-installer.msi", kMsiBytes}},
                                {"-0"});
  ASSERT_TRUE(unpack_zip(archive, target_.path()).ok());
  EXPECT_EQ(listing(target_.path()), (std::vector<std::string>{"Ferroway-0.2.0-installer.msi", "README.txt",
                                                               "tools", "tools/helper.exe"}));
  EXPECT_EQ(test::read_file(target_.path() / "Ferroway-0.2.0-installer.msi"), kMsiBytes);
  auto found = find_installer(target_.path());
  ASSERT_TRUE(found.ok()) << found.error().message;
  EXPECT_EQ(found->path, target_.path() / "Ferroway-0.2.0-installer.msi");
  EXPECT_EQ(found->kind, InstallerKind::windows_installer);
}

TEST_F(ZipUnpack, FindsOnlyExactLowerCaseExtensions) {
  const auto archive = make_zip({{"Setup.EXE", "MZsetup"}, {"notes.msi.txt", "x"}}, {"-0"});
  ASSERT_TRUE(unpack_zip(archive, target_.path()).ok());
  auto found = find_installer(target_.path());
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message, texts::kInstallerNotFound);
}

TEST_F(ZipUnpack, RefusesArchivesItCannotUnpackAndWritesNothing) {
  const std::string compressible(4000, 'a');
  struct Case {
    const char* what;
    std::string archive;
    std::string error;
  };
  const Case cases[] = {
      {"deflated", make_zip({{"setup.exe", "MZ" + compressible}}, {"-9"}),
       texts::unsupported_zip(texts::kZipCompressed)},
      {"stored beside deflated", make_zip({{"a.msi", kMsiBytes}, {"b.txt", compressible}}, {"-n", ".msi"}),
       texts::unsupported_zip(texts::kZipCompressed)},
      {"encrypted", make_zip({{"setup.exe", "MZsetup"}}, {"-0", "-P", "secret"}),
       texts::unsupported_zip(texts::kZipEncrypted)},
      {"entry climbing out",
       renamed(make_zip({{"a.msi", kMsiBytes}, {"zz/evil.txt", "evil"}}, {"-0"}), "zz/evil.txt",
               "../evil.txt"),
       texts::invalid_zip(texts::kZipBadPath)},
      {"entry climbing out further down",
       renamed(make_zip({{"a/b/zz/zz/evil.txt", "evil"}}, {"-0"}), "a/b/zz/zz/evil.txt",
               "a/../../x/evil.txt"),
       texts::invalid_zip(texts::kZipBadPath)},
      {"absolute entry", renamed(make_zip({{"xtmp/e.txt", "evil"}}, {"-0"}), "xtmp/e.txt", "/tmp/e.txt"),
       texts::invalid_zip(texts::kZipBadPath)},
      {"drive entry", renamed(make_zip({{"xx/e.txt", "evil"}}, {"-0"}), "xx/e.txt", "C:/e.txt"),
       texts::invalid_zip(texts::kZipBadPath)},
  };
  for (const Case& c : cases) {
    const fs::path folder = target_.path() / "package";
    fs::create_directory(folder);
    auto result = unpack_zip(c.archive, folder);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error().message, c.error) << c.what;
    EXPECT_EQ(listing(target_.path()), std::vector<std::string>{"package"}) << c.what;
    fs::remove_all(folder);
  }
}

TEST_F(ZipUnpack, KeepsEntriesThatClimbBackInside) {
  const auto archive =
      renamed(make_zip({{"zz/z/setup.exe", "MZ"}}, {"-0"}), "zz/z/setup.exe", "a/../setup.exe");
  ASSERT_TRUE(unpack_zip(archive, target_.path()).ok());
  EXPECT_EQ(listing(target_.path()), std::vector<std::string>{"setup.exe"});
}

TEST_F(ZipUnpack, RefusesABrokenArchiveWithTheReadersText) {
  auto result = unpack_zip(std::string("PK\x03\x04") + " not really an archive", target_.path());
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message.starts_with("invalid Zip archive: ")) << result.error().message;
}

}  // namespace
}  // namespace ferroway::integration::updater
