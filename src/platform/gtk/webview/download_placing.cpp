#include "platform/gtk/webview/download_placing.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "integration/browser/download_name.h"

namespace ferroway::platform::gtk {
namespace {

constexpr int kMaxNumberedNames = 10'000;

enum class Step { placed, taken, failed };

// One try at target: a no-replace rename, else a hard link (which fails the same way on a taken
// name), else a plain rename onto a name just seen to be free. Some shared-folder and FUSE file
// systems refuse the first two with EPERM, others with EINVAL or ENOSYS.
Step try_place(const std::string& temp, const std::string& target, int& error) {
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return Step::placed;
  if (errno == EEXIST) return Step::taken;
  if (link(temp.c_str(), target.c_str()) == 0) {
    unlink(temp.c_str());
    return Step::placed;
  }
  if (errno == EEXIST) return Step::taken;
  struct stat seen {};
  if (lstat(target.c_str(), &seen) == 0) return Step::taken;
  if (errno != ENOENT) {
    error = errno;
    return Step::failed;
  }
  // Another writer could take the name between the look and the rename; no call on this file
  // system can rule that out, and the user's file would be the one replaced only in that window.
  if (rename(temp.c_str(), target.c_str()) == 0) return Step::placed;
  error = errno;
  return Step::failed;
}

// temp's name without its leading dot, beside it: the file is kept where the user can see it.
std::string visible_name(const std::string& temp) {
  const auto slash = temp.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : temp.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? temp : temp.substr(slash + 1);
  while (!base.empty() && base.front() == '.') base.erase(0, 1);
  return folder + base;
}

}  // namespace

PlacedDownload place_download(const std::string& temp, const std::string& folder, const std::string& name) {
  int error = EEXIST;
  for (int n = 0; n < kMaxNumberedNames; ++n) {
    const std::string target = folder + "/" + integration::numbered_name(name, n);
    const Step step = try_place(temp, target, error);
    if (step == Step::placed) return {target, true, {}};
    if (step == Step::failed) break;
  }
  // Never remove the only copy: keep it, visible if it can be.
  const std::string visible = visible_name(temp);
  struct stat seen {};
  if (visible != temp && lstat(visible.c_str(), &seen) != 0 && errno == ENOENT &&
      rename(temp.c_str(), visible.c_str()) == 0) {
    return {visible, false, std::strerror(error)};
  }
  return {temp, false, std::strerror(error)};
}

}  // namespace ferroway::platform::gtk
