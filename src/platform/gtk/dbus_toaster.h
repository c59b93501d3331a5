#pragma once

// Notifications on Linux: org.freedesktop.Notifications Notify on the session bus, sent from a thread
// of the toaster's own that runs its own main context. show() only queues the toast there, so a page's
// "notify" is answered without waiting on the bus, however slow the notification server is.

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "integration/notification/toaster.h"

namespace ferroway::platform::gtk {

// The application name every notification carries.
inline constexpr const char* kNotificationAppName = "Ferroway";

class DbusToaster final : public integration::Toaster {
 public:
  DbusToaster() = default;
  ~DbusToaster() override;
  DbusToaster(const DbusToaster&) = delete;
  DbusToaster& operator=(const DbusToaster&) = delete;

  Result<void> show(const integration::Toast& toast) override;
  void on_click(std::function<void()> handler) override;

 private:
  struct Job;
  void start();
  void run();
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
  // The toaster thread's own.
  GDBusConnection* bus_ = nullptr;
  std::optional<bool> body_markup_;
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
