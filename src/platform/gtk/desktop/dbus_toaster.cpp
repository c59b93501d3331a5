#include "platform/gtk/desktop/dbus_toaster.h"

#include <string>
#include <utility>

#include "base/markup_escape.h"
#include "base/utf8.h"
#include "integration/notification/toast_document.h"
#include "integration/notification/toast_sound.h"
#include "platform/gtk/desktop/notification_server.h"
#include "platform/gtk/desktop/session_bus.h"
#include "platform/gtk/window/window_activation.h"

namespace ferroway::platform::gtk {
namespace {

using namespace notification_server;

constexpr int kCapabilitiesTimeoutMs = 2'000;
// A server that did not say what it reads is not asked again for this long: each asking holds the
// toaster's thread for up to kCapabilitiesTimeoutMs.
constexpr gint64 kCapabilitiesRetryUs = 60 * G_USEC_PER_SEC;

}  // namespace

GVariant* notify_parameters(const integration::Toast& toast, bool body_markup) {
  GVariantBuilder actions;  // only the default one: a click on the toast
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(toast.app_identifier.c_str()));
  const integration::FreedesktopSound sound = integration::freedesktop_sound(toast.sound);
  if (sound.suppress) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  if (sound.name)
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(sound.name->c_str()));

  const std::string body = body_markup ? escape_markup(toast.body) : toast.body;
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", kNotificationAppName, 0u, "", toast.title.c_str(),
                                       body.c_str(), &actions, &hints, kDefaultExpiry);
  return parameters;
}

DbusToaster::~DbusToaster() {
  if (!thread_.joinable()) return;
  // The thread drops what is queued, sees the calls in flight settle as cancelled, and ends.
  stopping_ = true;
  g_cancellable_cancel(cancellable_);
  g_main_context_wakeup(context_);
  thread_.join();
  g_object_unref(cancellable_);
  g_main_context_unref(context_);
}

void DbusToaster::start() {
  context_ = g_main_context_new();
  cancellable_ = g_cancellable_new();
  thread_ = std::thread([this] { run(); });
}

void DbusToaster::run() {
  g_main_context_push_thread_default(context_);
  while (!stopping_ || in_flight_ > 0) g_main_context_iteration(context_, TRUE);
  if (bus_) {
    g_dbus_connection_signal_unsubscribe(bus_, clicks_);
    g_object_unref(bus_);
  }
  bus_ = nullptr;
  g_main_context_pop_thread_default(context_);
}

Result<void> DbusToaster::show(const integration::Toast& toast) {
  std::call_once(started_, [this] { start(); });
  integration::Toast cut = {std::string(utf8_prefix(toast.title, kMaxTitleBytes)),
                            std::string(utf8_prefix(toast.body, kMaxBodyBytes)), toast.sound,
                            toast.app_identifier};
  bool schedule = false;
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(cut));
    if (queue_.size() > kNotificationQueueLimit) {
      queue_.pop_front();
      if (dropped_++ == 0) {
        g_message("notifications: more than %zu wait for the notification server; dropping the oldest",
                  kNotificationQueueLimit);
      }
    }
    schedule = !std::exchange(drain_scheduled_, true);
  }
  if (schedule) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        +[](gpointer self) -> gboolean {
          static_cast<DbusToaster*>(self)->drain();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
  }
  return {};
}

// Sends waiting toasts while fewer than kNotificationsInFlight calls await an answer; an answer
// comes back here for the rest.
void DbusToaster::drain() {
  for (;;) {
    integration::Toast toast;
    {
      std::lock_guard lock(queue_mutex_);
      if (stopping_ || queue_.empty() || in_flight_ >= kNotificationsInFlight) {
        drain_scheduled_ = false;
        if (queue_.empty() && dropped_ > 0) {
          g_message("notifications: %zu dropped while the notification server was behind", dropped_);
          dropped_ = 0;
        }
        return;
      }
      toast = std::move(queue_.front());
      queue_.pop_front();
    }
    send(toast);
  }
}

// Whether the server reads markup in bodies; asked once per connection, and after a failed asking
// not again for a while.
bool DbusToaster::body_takes_markup() {
  if (body_markup_) return *body_markup_;
  if (capabilities_failed_at_ && g_get_monotonic_time() - *capabilities_failed_at_ < kCapabilitiesRetryUs)
    return true;
  GVariant* reply = g_dbus_connection_call_sync(bus_, kName, kPath, kInterface, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                kCapabilitiesTimeoutMs, cancellable_, nullptr);
  if (!reply) {
    capabilities_failed_at_ = g_get_monotonic_time();
    return true;  // unknown: escaping is the safe reading
  }
  const bool markup = reads_body_markup(reply);
  g_variant_unref(reply);
  body_markup_ = markup;
  return markup;
}

void DbusToaster::send(const integration::Toast& toast) {
  if (bus_ && g_dbus_connection_is_closed(bus_)) {  // the bus went away: connect again
    g_dbus_connection_signal_unsubscribe(bus_, clicks_);
    shown_.clear();
    g_object_unref(bus_);
    bus_ = nullptr;
  }
  if (!bus_) {
    bus_ = open_session_bus(cancellable_, nullptr);
    body_markup_.reset();
    capabilities_failed_at_.reset();
    if (!bus_) return;  // no session bus: nothing can be shown, and that is never reported
    listen_for_clicks();
  }
  ++in_flight_;
  g_dbus_connection_call(
      bus_, kName, kPath, kInterface, "Notify", notify_parameters(toast, body_takes_markup()),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_,
      +[](GObject* bus, GAsyncResult* result, gpointer self) {
        // The outcome is dropped: a notification that could not be shown is not reported.
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
        auto* toaster = static_cast<DbusToaster*>(self);
        if (reply) {
          guint32 id = 0;
          g_variant_get(reply, "(u)", &id);
          toaster->shown_[id];
          g_variant_unref(reply);
        }
        --toaster->in_flight_;
        toaster->drain();
      },
      this);
}

void DbusToaster::on_click(std::function<void()> handler) {
  std::lock_guard lock(click_mutex_);
  on_click_ = std::move(handler);
}

// The server's signals about our toasts, on this thread: the token it hands out for a click comes
// just before the click itself.
void DbusToaster::listen_for_clicks() {
  clicks_ =
      g_dbus_connection_signal_subscribe(bus_, kName, kInterface, nullptr, kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &DbusToaster::on_signal, this, nullptr);
}

void DbusToaster::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                            GVariant* parameters, gpointer self) {
  auto* toaster = static_cast<DbusToaster*>(self);
  guint32 id = 0;
  const gchar* text = nullptr;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {  // NotificationClosed
    g_variant_get(parameters, "(uu)", &id, nullptr);
    toaster->shown_.erase(id);
    return;
  }
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  g_variant_get(parameters, "(u&s)", &id, &text);
  const auto toast = toaster->shown_.find(id);
  if (toast == toaster->shown_.end()) return;  // not one of ours
  if (g_strcmp0(signal, "ActivationToken") == 0) {
    toast->second = text;
    return;
  }
  if (g_strcmp0(signal, "ActionInvoked") != 0 || g_strcmp0(text, "default") != 0) return;
  struct Click {
    std::function<void()> handler;
    std::string token;
  };
  auto* click = new Click{{}, toast->second};
  {
    std::lock_guard lock(toaster->click_mutex_);
    click->handler = toaster->on_click_;
  }
  // The window lives on the main thread; the click brings it forward with the server's token.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* click = static_cast<Click*>(data);
        const ActivationScope scope({.startup_id = click->token, .time = GDK_CURRENT_TIME});
        if (click->handler) click->handler();
        return G_SOURCE_REMOVE;
      },
      click, +[](gpointer data) { delete static_cast<Click*>(data); });
}

}  // namespace ferroway::platform::gtk
