#include "platform/gtk/desktop/dbus_app_instance.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <string>

#include "platform/gtk/desktop/app_bus_calls.h"
#include "platform/gtk/desktop/session_bus.h"
#include "platform/gtk/window/window_activation.h"
#include "platform/gtk/window/window_raise.h"

namespace ferroway::platform::gtk {

namespace {

constexpr const char* kActivationToken = "activation-token";
constexpr const char* kStartupId = "desktop-startup-id";
constexpr gint kCallTimeoutMs = 10000;
constexpr guint32 kDoNotQueue = 4;    // RequestName flag
constexpr guint32 kPrimaryOwner = 1;  // RequestName answers
constexpr guint32 kAlreadyOwner = 4;

constexpr const char* kInterfaceXml =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='Open'><arg type='as' name='uris' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "<method name='ActivateAction'><arg type='s' name='action_name' direction='in'/>"
    "<arg type='av' name='parameter' direction='in'/>"
    "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";

std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

GVariant* call_bus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* reply,
                   GError** error) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(reply),
                                     G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error);
}

std::string text_of(GVariant* platform_data, const char* key) {
  const gchar* value = nullptr;
  if (platform_data && g_variant_lookup(platform_data, key, "&s", &value)) return value;
  return {};
}

using RequestHandler = std::function<bool(const integration::InstanceRequest&)>;

// A call in flight: the request waits for the bus to say which user sent it.
struct PendingCall {
  GDBusMethodInvocation* invocation;
  integration::InstanceRequest request;
  Activation activation;
  std::shared_ptr<RequestHandler> on_request;
};

class DbusAppInstance final : public integration::AppInstance {
 public:
  DbusAppInstance() {
    // The display takes DESKTOP_STARTUP_ID out of the environment when it opens: read both first, and
    // take the token out too, so programs the shell starts later do not reuse it.
    launch_ = launch_data_from_environment();
    g_unsetenv("XDG_ACTIVATION_TOKEN");
    // The connection is made while the rest of the start-up goes on (the display, the configuration,
    // the engine), so the claim before the window waits only for its own calls.
    connecting_ = std::async(std::launch::async, [] {
      Connected connected;
      GError* error = nullptr;
      connected.bus = open_session_bus(nullptr, &error);
      if (!connected.bus) connected.error = take_error(error);
      return connected;
    });
  }
  ~DbusAppInstance() override {
    if (connecting_.valid()) {
      Connected unused = connecting_.get();
      g_clear_object(&unused.bus);
    }
    if (bus_ && registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (node_) g_dbus_node_info_unref(node_);
    g_clear_object(&bus_);
  }

  Result<bool> running_elsewhere(const std::string& identifier) override {
    if (!g_dbus_is_name(identifier.c_str())) return Error{"not a bus name: " + identifier};
    if (auto connected = connection(); !connected) return connected.error();
    // One call answers both: an unowned name has no user, and another user's copy is not ours to steer.
    return bus_name_user(bus_, identifier) == static_cast<guint32>(getuid());
  }

  Result<integration::Claim> claim(const std::string& identifier, RequestHandler on_request) override {
    if (!g_dbus_is_name(identifier.c_str())) return Error{"not a bus name: " + identifier};
    if (auto connected = connection(); !connected) return connected.error();
    GError* error = nullptr;
    on_request_ = std::make_shared<RequestHandler>(std::move(on_request));
    node_ = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&DbusAppInstance::on_call, nullptr, nullptr, {}};
    // Served before the name is ours: a call that finds the name finds the object.
    registration_ = g_dbus_connection_register_object(bus_, app_object_path(identifier).c_str(),
                                                      node_->interfaces[0], &vtable, this, nullptr, &error);
    if (!registration_) return Error{take_error(error)};
    GVariant* answer =
        call_bus(bus_, "RequestName", g_variant_new("(su)", identifier.c_str(), kDoNotQueue), "(u)", &error);
    if (!answer) return Error{take_error(error)};
    guint32 result = 0;
    g_variant_get(answer, "(u)", &result);
    g_variant_unref(answer);
    if (result == kPrimaryOwner || result == kAlreadyOwner) {
      // The launcher's token is for this copy's own window, then.
      if (!launch_.token.empty()) take_launch_token(launch_.token);
      return integration::Claim::running_here;
    }
    // Owned already: a copy of this user is the one to talk to; anything else is not ours to steer.
    g_dbus_connection_unregister_object(bus_, registration_);
    registration_ = 0;
    if (bus_name_user(bus_, identifier) != static_cast<guint32>(getuid()))
      return Error{"another user's program owns " + identifier + " on the session bus"};
    return integration::Claim::running_elsewhere;
  }

  Result<void> hand_over(const std::string& identifier, const std::vector<std::string>& links,
                         const std::string& action) override {
    if (auto connected = connection(); !connected) return connected.error();
    const auto handed = call_running_copy(bus_, identifier, links, action, launch_);
    // The running copy has come forward (and ended the start-up with it); end it here too, for a
    // launcher that waits on this process's id, where this copy has a display open (none has been
    // opened when the hand-over comes first, and then this does nothing).
    if (!launch_.startup_id.empty()) gdk_notify_startup_complete_with_id(launch_.startup_id.c_str());
    return handed;
  }

 private:
  struct Connected {
    GDBusConnection* bus = nullptr;
    std::string error;
  };

  // The connection made at construction, once it is there.
  Result<void> connection() {
    if (connecting_.valid()) {
      Connected connected = connecting_.get();
      bus_ = connected.bus;
      error_ = std::move(connected.error);
    }
    if (!bus_) return Error{error_};
    return {};
  }

  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* pending = new PendingCall{invocation, {}, {}, static_cast<DbusAppInstance*>(self)->on_request_};
    GVariant* platform_data = nullptr;
    if (g_strcmp0(method, "Activate") == 0) {
      g_variant_get(parameters, "(@a{sv})", &platform_data);
    } else if (g_strcmp0(method, "Open") == 0) {
      pending->request.kind = integration::InstanceRequest::Kind::open;
      GVariantIter* uris = nullptr;
      g_variant_get(parameters, "(as@a{sv})", &uris, &platform_data);
      const gchar* uri = nullptr;
      while (g_variant_iter_loop(uris, "&s", &uri)) pending->request.links.emplace_back(uri);
      g_variant_iter_free(uris);
    } else {
      pending->request.kind = integration::InstanceRequest::Kind::action;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(&s@av@a{sv})", &action, nullptr, &platform_data);
      pending->request.action = action;
    }
    // X11 launchers put the same start-up id in both; either one carries the launcher's time.
    pending->activation.startup_id = text_of(platform_data, kStartupId);
    if (pending->activation.startup_id.empty())
      pending->activation.startup_id = text_of(platform_data, kActivationToken);
    if (platform_data) g_variant_unref(platform_data);
    // Only the same user's programs may steer this window: ask the bus who the sender is.
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &DbusAppInstance::on_sender_user,
                           pending);
  }

  static void on_sender_user(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingCall*>(data);
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    guint32 uid = G_MAXUINT32;
    if (answer) {
      g_variant_get(answer, "(u)", &uid);
      g_variant_unref(answer);
    }
    if (uid != static_cast<guint32>(getuid())) {
      g_dbus_method_invocation_return_dbus_error(pending->invocation,
                                                 "org.freedesktop.DBus.Error.AccessDenied",
                                                 "only this user's programs may steer the shell");
    } else {
      bool known = false;
      {
        const ActivationScope scope(pending->activation);
        known = *pending->on_request && (*pending->on_request)(pending->request);
      }
      if (known) {
        g_dbus_method_invocation_return_value(pending->invocation, nullptr);
      } else {
        g_dbus_method_invocation_return_dbus_error(pending->invocation,
                                                   "org.freedesktop.DBus.Error.InvalidArgs",
                                                   ("no action named " + pending->request.action).c_str());
      }
    }
    delete pending;
  }

  LaunchData launch_;
  std::future<Connected> connecting_;
  GDBusConnection* bus_ = nullptr;
  std::string error_;  // why there is no bus_
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  std::shared_ptr<RequestHandler> on_request_;
};

}  // namespace

std::shared_ptr<integration::AppInstance> make_dbus_app_instance() {
  return std::make_shared<DbusAppInstance>();
}

}  // namespace ferroway::platform::gtk
