// A desktop's settings backend for the real portal on a test's private session bus: it owns NAME and
// implements org.freedesktop.impl.portal.Settings with one setting, org.freedesktop.appearance
// color-scheme. Each call it receives is written to standard output as one JSON line; a line
// {"ready":true} says the name is owned.
//   fake-settings-portal NAME [--color-scheme N] [--then M] [--answer empty]
// --color-scheme: the value at start (default 2, light; "none" has no such setting);
// --then: on SIGUSR1 the value becomes M (default 1, dark) and SettingChanged announces it;
// on SIGUSR2 the current value is announced again, as desktops do when a setting is written unchanged.
// --answer empty: instead, a misbehaving owner of the portal's own name (NAME is then
// org.freedesktop.portal.Desktop): its org.freedesktop.portal.Settings answers Read and ReadOne with
// no value at all.
// Ends on SIGTERM or when its parent ends.
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

using nlohmann::json;

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.impl.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

constexpr const char* kSettingsXml = R"(<node>
  <interface name="org.freedesktop.impl.portal.Settings">
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// What a misbehaving portal says it offers: reads that answer nothing.
constexpr const char* kEmptyAnswersXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
    </method>
  </interface>
</node>)";

std::optional<guint32> value = 2;
guint32 then = 1;
GDBusConnection* connection = nullptr;

void emit(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

void announce() {
  if (!value || !connection) return;
  g_dbus_connection_emit_signal(connection, nullptr, kPath, kInterface, "SettingChanged",
                                g_variant_new("(ssv)", kNamespace, kKey, g_variant_new_uint32(*value)),
                                nullptr);
  emit({{"announced", *value}});
}

void empty_answer(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer) {
  emit({{"call", method}});
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_str_equal(method, "Read")) {
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &space, &key);
    emit({{"call", "Read"}, {"namespace", space}, {"key", key}});
    if (value && g_str_equal(space, kNamespace) && g_str_equal(key, kKey)) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_uint32(*value)));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                 "Requested setting not found");
    }
    return;
  }
  // ReadAll: every namespace asked for that matches (an empty list or "" asks for all).
  emit({{"call", "ReadAll"}});
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
  if (value) {
    GVariantBuilder appearance;
    g_variant_builder_init(&appearance, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&appearance, "{sv}", kKey, g_variant_new_uint32(*value));
    g_variant_builder_add(&all, "{sa{sv}}", kNamespace, &appearance);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                       gpointer) {
  return g_variant_new_uint32(1);
}

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (argc < 2) return 2;
  const std::string name = argv[1];
  bool empty_answers = false;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--answer") == 0) {
      empty_answers = std::strcmp(argv[i + 1], "empty") == 0;
    } else if (std::strcmp(argv[i], "--color-scheme") == 0) {
      value = std::strcmp(argv[i + 1], "none") == 0 ? std::nullopt
                                                    : std::optional<guint32>(std::stoul(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--then") == 0) {
      then = std::stoul(argv[i + 1]);
    }
  }

  GError* error = nullptr;
  connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* node =
      g_dbus_node_info_new_for_xml(empty_answers ? kEmptyAnswersXml : kSettingsXml, nullptr);
  static const GDBusInterfaceVTable vtable = {method_call, get_property, nullptr, {}};
  static const GDBusInterfaceVTable empty_vtable = {empty_answer, nullptr, nullptr, {}};
  g_dbus_connection_register_object(connection, kPath, node->interfaces[0],
                                    empty_answers ? &empty_vtable : &vtable, nullptr, nullptr, nullptr);
  g_bus_own_name_on_connection(
      connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      +[](GDBusConnection*, const gchar*, gpointer) {
        emit({{"ready", true}});
      },
      +[](GDBusConnection*, const gchar* lost, gpointer) {
        std::fprintf(stderr, "could not own %s\n", lost);
        std::exit(1);
      },
      nullptr, nullptr);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(
      SIGTERM,
      +[](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_unix_signal_add(
      SIGUSR1,
      +[](gpointer) -> gboolean {
        value = then;
        announce();
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  g_unix_signal_add(
      SIGUSR2,
      +[](gpointer) -> gboolean {
        announce();
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  g_main_loop_run(loop);
  return 0;
}
