#pragma once

// Notifications on Linux: org.freedesktop.Notifications Notify on the session bus, sent from a thread
// of the toaster's own that runs its own main context. show() only queues the toast there, so a page's
// "notify" is answered without waiting on the bus, however slow the notification server is.
//
// A page that notifies faster than the server answers (or a server that never answers) costs a bounded
// amount: at most kNotificationQueueLimit toasts wait (a new one pushes out the oldest, and the log
// says so), at most kNotificationsInFlight Notify calls await their answer, and a title keeps at most
// kMaxTitleBytes and a body kMaxBodyBytes, cut between two characters. A desktop shows a line of
// title and a few lines of body, far less than either.

#include <gio/gio.h>

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "integration/notification/toaster.h"

namespace ferroway::platform::gtk {

// The application name every notification carries.
inline constexpr const char* kNotificationAppName = "Ferroway";
inline constexpr std::size_t kNotificationQueueLimit = 32;
inline constexpr int kNotificationsInFlight = 64;
inline constexpr std::size_t kMaxTitleBytes = 1024;
inline constexpr std::size_t kMaxBodyBytes = 4096;

class DbusToaster final : public integration::Toaster {
 public:
  DbusToaster() = default;
  ~DbusToaster() override;
  DbusToaster(const DbusToaster&) = delete;
  DbusToaster& operator=(const DbusToaster&) = delete;

  Result<void> show(const integration::Toast& toast) override;
  void on_click(std::function<void()> handler) override;

 private:
  void start();
  void run();
  void drain();
  void send(const integration::Toast& toast);
  bool body_takes_markup();
  void listen_for_clicks();
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer self);

  std::once_flag started_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::atomic<bool> stopping_{false};
  // Toasts waiting for the toaster thread.
  std::mutex queue_mutex_;
  std::deque<integration::Toast> queue_;
  bool drain_scheduled_ = false;
  std::size_t dropped_ = 0;
  // The toaster thread's own.
  GDBusConnection* bus_ = nullptr;
  std::optional<bool> body_markup_;
  std::optional<gint64> capabilities_failed_at_;  // monotonic microseconds
  int in_flight_ = 0;
  // Clicks: the toasts the server is showing for us, with the activation token it sent for each.
  guint clicks_ = 0;
  std::map<guint32, std::string> shown_;
  std::mutex click_mutex_;
  std::function<void()> on_click_;
};

// The Notify arguments for toast (floating; the caller's call consumes it). body_markup: the server
// reads markup in bodies, so the body is escaped to stay plain text.
GVariant* notify_parameters(const integration::Toast& toast, bool body_markup);

}  // namespace ferroway::platform::gtk
