#pragma once

// Moving a finished download from its hidden temporary name to its own name in the download folder,
// never over an existing file and never losing the only copy.

#include <string>

namespace ferroway::platform::gtk {

// Where the file is after place_download.
struct PlacedDownload {
  std::string path;       // the file's path now: under its own name, or kept under another
  bool in_place = false;  // true when path is name or one of its numbered names
  std::string reason;     // why it is not in place (the system's text); empty when it is
};

// Renames temp to the first free name of name, "name (1)", ... in folder. A file system without
// no-replace renames gets a hard link; one with neither gets a plain rename onto a name just checked
// to be free. When all of them fail, temp stays: under its name without the leading dot where that
// rename works, else as it is.
PlacedDownload place_download(const std::string& temp, const std::string& folder, const std::string& name);

}  // namespace ferroway::platform::gtk
