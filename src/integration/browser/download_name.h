#pragma once

// The names a page download is stored under: the server's or the page's suggestion reduced to a
// plain file name, and the numbered names tried when that one is taken.

#include <string>
#include <string_view>

namespace ferroway::integration {

// The name a download gets when its suggestion leaves nothing.
inline constexpr const char* kFallbackDownloadName = "download";

// The longest plain name, in bytes: leaves room under the file system's 255 for " (n)" and for the
// temporary name's decoration.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// suggested reduced to a name that stays inside the folder it is written to: only what follows the
// last path separator, without control characters (the direction and zero-width format controls
// included) and without leading dots or white space, cut to
// kMaxDownloadNameBytes (keeping a short extension); kFallbackDownloadName when nothing is left.
std::string plain_file_name(std::string_view suggested);

// name as the n-th alternative when name is taken: "report.pdf" -> "report (1).pdf", with
// "archive.tar.gz" -> "archive (1).tar.gz"; n == 0 gives name itself.
std::string numbered_name(const std::string& name, int n);

}  // namespace ferroway::integration
