#pragma once

// Downloads the page starts (attachments, <a download>, blobs): stored in the user's download
// folder under the suggested name reduced to a plain one, never over an existing file ("report.pdf",
// then "report (1).pdf"); written under a temporary name and renamed only when complete, removed when
// the download fails. A complete file that cannot take its name is kept, and the notice says where. When one
// ends the user gets a notification (finished, with the file's name, or failed, with the reason) whose
// default action shows the file in the file manager.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace ferroway::platform::gtk {

struct DownloadSettings {
  std::string app_identifier;  // the notifications' desktop entry
  // Runs blocking work (showing the file) off the main thread.
  std::function<void(std::function<void()>)> spawn;
};

// Handles every download of context from now on.
void watch_downloads(WebKitWebContext* context, DownloadSettings settings);

// XDG's DOWNLOAD directory, else ~/Downloads.
std::string download_folder();

}  // namespace ferroway::platform::gtk
