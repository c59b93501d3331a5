// A finished download moves from its hidden temporary name to its own name. On a folder whose file
// system refuses no-replace renames and hard links with EPERM (as VirtualBox shared folders and some
// FUSE mounts do) it still gets its name, never over another file; where even a plain rename is
// refused, the file is kept and its place is told. The test's definitions of the three calls below
// stand in for such a file system inside the test's folder and pass everything else to the C library.
#include "platform/gtk/webview/download_placing.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string refusing_folder;   // the stand-in file system's mount point; empty: none
bool refuses_renames = false;  // it also refuses plain renames

bool refused(const char* path) {
  return !refusing_folder.empty() && std::string_view(path).starts_with(refusing_folder);
}

template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
  if (refused(to)) {
    errno = EPERM;
    return -1;
  }
  return real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(from_dir, from, to_dir,
                                                                                      to, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
  if (refused(to)) {
    errno = EPERM;
    return -1;
  }
  return real<int (*)(const char*, const char*)>("link")(from, to);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  if (refuses_renames && refused(to)) {
    errno = EPERM;
    return -1;
  }
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

namespace ferroway::platform::gtk {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class DownloadPlacing : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/download-placing-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    refusing_folder = folder + "/";
  }
  void TearDown() override {
    refusing_folder.clear();
    refuses_renames = false;
    fs::remove_all(folder);
  }
  // A finished download under its temporary name.
  std::string finished(const std::string& bytes) {
    const std::string temp = folder + "/.report.pdf.Ab12Cd.part";
    std::ofstream(temp, std::ios::binary) << bytes;
    return temp;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string folder;
};

TEST_F(DownloadPlacing, TakesItsNameWithoutNoReplaceRenamesOrLinks) {
  const std::string temp = finished("new bytes");
  const PlacedDownload placed = place_download(temp, folder, "report.pdf");
  EXPECT_TRUE(placed.in_place) << placed.reason;
  EXPECT_EQ(placed.path, folder + "/report.pdf");
  EXPECT_EQ(read(placed.path), "new bytes");
  EXPECT_EQ(names(), std::vector<std::string>{"report.pdf"});
}

TEST_F(DownloadPlacing, NeverReplacesAFileOfTheSameName) {
  std::ofstream(folder + "/report.pdf") << "the user's file";
  std::ofstream(folder + "/report (1).pdf") << "another";
  const PlacedDownload placed = place_download(finished("new bytes"), folder, "report.pdf");
  EXPECT_TRUE(placed.in_place) << placed.reason;
  EXPECT_EQ(placed.path, folder + "/report (2).pdf");
  EXPECT_EQ(read(placed.path), "new bytes");
  EXPECT_EQ(read(folder + "/report.pdf"), "the user's file");
  EXPECT_EQ(read(folder + "/report (1).pdf"), "another");
  EXPECT_EQ(names().size(), 3u);
}

TEST_F(DownloadPlacing, KeepsTheOnlyCopyWhenNoRenameWorks) {
  refuses_renames = true;
  const std::string temp = finished("new bytes");
  const PlacedDownload placed = place_download(temp, folder, "report.pdf");
  EXPECT_FALSE(placed.in_place);
  EXPECT_EQ(placed.reason, std::strerror(EPERM));
  EXPECT_EQ(read(placed.path), "new bytes") << "the file is gone";
  EXPECT_EQ(names().size(), 1u);
}

}  // namespace
}  // namespace ferroway::platform::gtk
