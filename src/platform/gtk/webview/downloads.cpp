#include "platform/gtk/webview/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "integration/browser/browser_texts.h"
#include "integration/browser/download_name.h"
#include "platform/gtk/webview/download_notices.h"
#include "platform/gtk/webview/download_placing.h"

namespace ferroway::platform::gtk {
namespace {

constexpr const char* kDownloadsKey = "ferroway-downloads";
constexpr const char* kDownloadKey = "ferroway-download";

struct Download {
  std::shared_ptr<DownloadNotices> notices;
  std::string name;       // the plain name it is stored under (before numbering)
  std::string temp_path;  // where the engine writes it until it is complete
  bool failed = false;
};

Download* download_of(WebKitDownload* download) {
  return static_cast<Download*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

std::string errno_text(int error) {
  return std::strerror(error);
}

// The plain name of the request's last path segment: what a download is called before the engine
// suggests a name (it fails before the response, say).
std::string name_from_request(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return integration::kFallbackDownloadName;
  std::string path = uri;
  if (const auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  gchar* unescaped = g_uri_unescape_string(path.c_str(), nullptr);
  const std::string name = integration::plain_file_name(unescaped ? unescaped : path);
  g_free(unescaped);
  return name;
}

void fail(Download* d, const std::string& reason) {
  d->failed = true;
  if (!d->temp_path.empty()) g_unlink(d->temp_path.c_str());
  d->notices->failed(d->name, reason);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  Download* d = download_of(download);
  if (!d) return FALSE;
  d->name = integration::plain_file_name(suggested ? suggested : "");
  const std::string folder = download_folder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    fail(d, errno_text(errno));
    webkit_download_cancel(download);
    return TRUE;
  }
  // Hidden and unique while it is written: two downloads of one name never share it.
  std::string temp = folder + "/." + d->name + ".XXXXXX.part";
  const int fd = g_mkstemp_full(temp.data(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    fail(d, errno_text(errno));
    webkit_download_cancel(download);
    return TRUE;
  }
  close(fd);
  d->temp_path = temp;
  gchar* uri = g_filename_to_uri(temp.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, TRUE);  // the empty file made above is ours
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  Download* d = download_of(download);
  if (!d || d->failed) return;
  if (d->name.empty()) d->name = name_from_request(download);
  // Cancelled without a reason of ours: the shell is ending; nobody is waiting for a notice.
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    d->failed = true;
    if (!d->temp_path.empty()) g_unlink(d->temp_path.c_str());
    return;
  }
  fail(d, error && error->message ? error->message : "unknown error");
}

void on_finished(WebKitDownload* download, gpointer) {
  Download* d = download_of(download);
  if (!d || d->failed || d->temp_path.empty()) return;
  gchar* folder = g_path_get_dirname(d->temp_path.c_str());
  const PlacedDownload placed = place_download(d->temp_path, folder, d->name);
  g_free(folder);
  if (!placed.in_place) {
    // The file is complete: it stays where it is, and the user is told where.
    d->failed = true;
    return d->notices->kept(d->name, placed.path, placed.reason);
  }
  gchar* base = g_path_get_basename(placed.path.c_str());
  d->notices->finished(base, placed.path);
  g_free(base);
}

void on_download_started(WebKitWebContext* context, WebKitDownload* download, gpointer) {
  auto* notices =
      static_cast<std::shared_ptr<DownloadNotices>*>(g_object_get_data(G_OBJECT(context), kDownloadsKey));
  if (!notices) return;
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, new Download{*notices, {}, {}, false},
                         [](gpointer data) { delete static_cast<Download*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

std::string download_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // A user folder set to the home folder itself is the XDG way of saying it is not in use.
  if (xdg && *xdg && g_strcmp0(xdg, g_get_home_dir()) != 0) return xdg;
  return std::string(g_get_home_dir()) + "/Downloads";
}

void watch_downloads(WebKitWebContext* context, DownloadSettings settings) {
  auto* notices = new std::shared_ptr<DownloadNotices>(
      std::make_shared<DownloadNotices>(settings.app_identifier, std::move(settings.spawn)));
  g_object_set_data_full(G_OBJECT(context), kDownloadsKey, notices,
                         [](gpointer data) { delete static_cast<std::shared_ptr<DownloadNotices>*>(data); });
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace ferroway::platform::gtk
