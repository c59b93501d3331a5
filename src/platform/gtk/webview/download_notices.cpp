#include "platform/gtk/webview/download_notices.h"

#include <utility>
#include <vector>

#include "base/markup_escape.h"
#include "integration/browser/browser_texts.h"
#include "integration/notification/toast_document.h"
#include "platform/gtk/desktop/dbus_toaster.h"
#include "platform/gtk/desktop/gio_shell_open.h"
#include "platform/gtk/desktop/notification_server.h"
#include "platform/gtk/desktop/session_bus.h"

namespace ferroway::platform::gtk {
namespace {

using namespace notification_server;

constexpr const char* kDefaultAction = "default";

// Holds the notices only weakly: a reply that comes after the shell let them go is dropped.
struct Call {
  std::weak_ptr<DownloadNotices> notices;
  std::function<void(DownloadNotices&, GVariant* reply)> done;
};

void finish_call(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (auto notices = call->notices.lock()) call->done(*notices, reply);
  if (reply) g_variant_unref(reply);
}

}  // namespace

DownloadNotices::DownloadNotices(std::string app_identifier, std::function<void(std::function<void()>)> spawn)
    : app_identifier_(std::move(app_identifier)), spawn_(std::move(spawn)) {}

DownloadNotices::~DownloadNotices() {
  g_cancellable_cancel(cancellable_);
  if (bus_) {
    g_dbus_connection_signal_unsubscribe(bus_, action_subscription_);
    g_dbus_connection_signal_unsubscribe(bus_, closed_subscription_);
    g_object_unref(bus_);
  }
  g_object_unref(cancellable_);
}

void DownloadNotices::finished(const std::string& name, const std::string& path) {
  send({integration::kDownloadFinished, name, "transfer.complete", path});
}

void DownloadNotices::failed(const std::string& name, const std::string& reason) {
  send(
      {integration::kDownloadFailed, integration::download_failure_text(name, reason), "transfer.error", {}});
}

void DownloadNotices::kept(const std::string& name, const std::string& path, const std::string& reason) {
  send({integration::kDownloadFailed, integration::download_kept_text(name, reason, path), "transfer.error",
        path});
}

bool DownloadNotices::connect() {
  if (bus_ && !g_dbus_connection_is_closed(bus_)) return true;
  if (bus_) {  // the bus went away: connect again
    g_dbus_connection_signal_unsubscribe(bus_, action_subscription_);
    g_dbus_connection_signal_unsubscribe(bus_, closed_subscription_);
    g_clear_object(&bus_);
    shown_.clear();
  }
  body_markup_.reset();
  bus_ = open_session_bus(cancellable_, nullptr);
  if (!bus_) return false;
  // Signals reach us through the main context; `this` outlives the subscriptions (see the destructor).
  action_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kName, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
        guint32 id = 0;
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        static_cast<DownloadNotices*>(self)->on_action(id, action);
      },
      this, nullptr);
  closed_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kName, kInterface, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        static_cast<DownloadNotices*>(self)->shown_.erase(id);
      },
      this, nullptr);
  return true;
}

void DownloadNotices::send(Notice notice) {
  if (!connect()) return;  // no session bus: nothing can be shown
  if (body_markup_) return notify(notice);
  // Whether the server reads markup in bodies decides how a file name is written there.
  g_dbus_connection_call(bus_, kName, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_, finish_call,
                         new Call{weak_from_this(), [notice](DownloadNotices& self, GVariant* reply) {
                                    // Unknown: escaping is the safe reading.
                                    if (reply) self.body_markup_ = reads_body_markup(reply);
                                    self.notify(notice);
                                  }});
}

void DownloadNotices::notify(const Notice& notice) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (!notice.path.empty()) {
    g_variant_builder_add(&actions, "s", kDefaultAction);
    g_variant_builder_add(&actions, "s", integration::kDownloadShow);
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_identifier_.c_str()));
  g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(notice.category.c_str()));
  const bool markup = body_markup_.value_or(true);
  const std::string body = markup ? escape_markup(notice.body) : notice.body;
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", kNotificationAppName, 0u, "", notice.summary.c_str(), body.c_str(),
                    &actions, &hints, kDefaultExpiry);
  const std::string path = notice.path;
  g_dbus_connection_call(bus_, kName, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_, finish_call,
                         new Call{weak_from_this(), [path](DownloadNotices& self, GVariant* reply) {
                                    // A notification that could not be shown is not reported.
                                    if (!reply || path.empty()) return;
                                    guint32 id = 0;
                                    g_variant_get(reply, "(u)", &id);
                                    self.shown_[id] = path;
                                  }});
}

void DownloadNotices::on_action(std::uint32_t id, const std::string& action) {
  const auto it = shown_.find(id);
  if (it == shown_.end() || action != kDefaultAction) return;
  const std::vector<std::string> paths{it->second};
  // The file manager may take its time to answer; the main thread does not wait for it.
  auto reveal = [paths] { (void)GioShellOpen().reveal(paths); };
  if (spawn_) {
    spawn_(std::move(reveal));
  } else {
    reveal();
  }
}

}  // namespace ferroway::platform::gtk
