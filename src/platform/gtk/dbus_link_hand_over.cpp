#include "platform/gtk/dbus_link_hand_over.h"

#include <gio/gio.h>
#include <unistd.h>

#include <string>

namespace ferroway::platform::gtk {

namespace {

constexpr const char* kInterfaceSuffix = ".DeepLink";
constexpr const char* kOpenMethod = "Open";
constexpr gint kCallTimeoutMs = 10000;
constexpr guint32 kDoNotQueue = 4;    // RequestName flag
constexpr guint32 kPrimaryOwner = 1;  // RequestName answer

std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// "/com/balvek/ferroway" for "com.balvek.ferroway".
std::string object_path(const std::string& identifier) {
  std::string path = "/" + identifier;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

std::string interface_name(const std::string& identifier) {
  std::string name = identifier + kInterfaceSuffix;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

GDBusNodeInfo* interface_node(const std::string& interface) {
  const std::string xml = "<node><interface name='" + interface + "'><method name='" + kOpenMethod +
                          "'><arg type='as' name='links' direction='in'/></method></interface></node>";
  return g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
}

// A call in flight: the links wait for the bus to say which user sent them.
struct PendingOpen {
  GDBusMethodInvocation* invocation;
  std::vector<std::string> links;
  std::function<void(std::vector<std::string>)>* on_links;
};

class DbusLinkHandOver final : public integration::LinkHandOver {
 public:
  ~DbusLinkHandOver() override {
    if (bus_ && registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (node_) g_dbus_node_info_unref(node_);
    g_clear_object(&bus_);
  }

  Result<void> accept(const std::string& identifier,
                      std::function<void(std::vector<std::string> links)> on_links) override {
    if (!g_dbus_is_name(identifier.c_str())) return Error{"not a bus name: " + identifier};
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) return Error{take_error(error)};
    on_links_ = std::move(on_links);
    node_ = interface_node(interface_name(identifier));
    static const GDBusInterfaceVTable vtable = {&DbusLinkHandOver::on_call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, object_path(identifier).c_str(),
                                                      node_->interfaces[0], &vtable, this, nullptr, &error);
    if (!registration_) return Error{take_error(error)};
    // Owned before setup goes on, so a copy started from now on finds it; never queued behind another.
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", identifier.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error);
    if (!answer) return Error{take_error(error)};
    guint32 result = 0;
    g_variant_get(answer, "(u)", &result);
    g_variant_unref(answer);
    if (result != kPrimaryOwner) return Error{"another program owns " + identifier + " on the session bus"};
    return {};
  }

  Result<void> hand_over(const std::string& identifier, const std::vector<std::string>& links) override {
    if (!g_dbus_is_name(identifier.c_str())) return Error{"not a bus name: " + identifier};
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return Error{take_error(error)};
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& link : links) g_variant_builder_add(&list, "s", link.c_str());
    GVariant* answer = g_dbus_connection_call_sync(
        bus, identifier.c_str(), object_path(identifier).c_str(), interface_name(identifier).c_str(),
        kOpenMethod, g_variant_new("(as)", &list), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
        nullptr, &error);
    g_object_unref(bus);
    if (!answer) return Error{take_error(error)};
    g_variant_unref(answer);
    return {};
  }

 private:
  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
    if (g_strcmp0(method, kOpenMethod) != 0) return;
    auto* pending = new PendingOpen{invocation, {}, &static_cast<DbusLinkHandOver*>(self)->on_links_};
    GVariantIter* iter = nullptr;
    const gchar* link = nullptr;
    g_variant_get(parameters, "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &link)) pending->links.emplace_back(link);
    g_variant_iter_free(iter);
    // Only the same user's copies may steer this window: ask the bus who the sender is.
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &DbusLinkHandOver::on_sender_user,
                           pending);
  }

  static void on_sender_user(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingOpen*>(data);
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    guint32 uid = G_MAXUINT32;
    if (answer) {
      g_variant_get(answer, "(u)", &uid);
      g_variant_unref(answer);
    }
    g_clear_error(&error);
    if (uid != static_cast<guint32>(getuid())) {
      g_dbus_method_invocation_return_dbus_error(pending->invocation,
                                                 "org.freedesktop.DBus.Error.AccessDenied",
                                                 "links are taken from this user's programs only");
    } else {
      g_dbus_method_invocation_return_value(pending->invocation, nullptr);
      if (*pending->on_links) (*pending->on_links)(std::move(pending->links));
    }
    delete pending;
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  std::function<void(std::vector<std::string>)> on_links_;
};

}  // namespace

std::shared_ptr<integration::LinkHandOver> make_dbus_link_hand_over() {
  return std::make_shared<DbusLinkHandOver>();
}

}  // namespace ferroway::platform::gtk
