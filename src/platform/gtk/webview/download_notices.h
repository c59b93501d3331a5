#pragma once

// The notifications that tell the user how a page download ended, sent to org.freedesktop.
// Notifications over a session-bus connection of their own. A finished download's notification has
// a default action that shows the file in the file manager. Main thread only.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ferroway::platform::gtk {

class DownloadNotices : public std::enable_shared_from_this<DownloadNotices> {
 public:
  DownloadNotices(std::string app_identifier, std::function<void(std::function<void()>)> spawn);
  ~DownloadNotices();
  DownloadNotices(const DownloadNotices&) = delete;
  DownloadNotices& operator=(const DownloadNotices&) = delete;

  // name: the file's name as stored; path: where it is.
  void finished(const std::string& name, const std::string& path);
  void failed(const std::string& name, const std::string& reason);
  // Complete, but it could not take its own name: kept at path, which the default action shows.
  void kept(const std::string& name, const std::string& path, const std::string& reason);

 private:
  struct Notice {
    std::string summary;
    std::string body;
    std::string category;
    std::string path;  // shown by the default action; empty for none
  };
  bool connect();
  void send(Notice notice);
  void notify(const Notice& notice);
  void on_action(std::uint32_t id, const std::string& action);

  std::string app_identifier_;
  std::function<void(std::function<void()>)> spawn_;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
  guint action_subscription_ = 0;
  guint closed_subscription_ = 0;
  std::optional<bool> body_markup_;
  std::map<std::uint32_t, std::string> shown_;  // notification id -> the file its action shows
};

}  // namespace ferroway::platform::gtk
