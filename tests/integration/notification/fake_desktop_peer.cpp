// A stand-in for the desktop's D-Bus peers on a test's private session bus: the notification server
// (org.freedesktop.Notifications) and, with --file-manager, the file manager (org.freedesktop.
// FileManager1). Every call it receives is written to standard output as one JSON line; a line
// {"ready":true} says the names are owned.
//   fake-desktop-peer [--delay-ms N] [--silent] [--markup] [--file-manager] [--invoke-default]
//                     [--click TOKEN]
// --delay-ms: answer each Notify N ms late (calls are answered independently, not queued);
// --silent: the notification server answers nothing, GetCapabilities included;
// --markup: the server says it reads markup in bodies; --invoke-default: a notification with a
// "default" action has it invoked at once, as a click on it would (ActionInvoked after the answer);
// --click: the user clicks each notification as soon as it is shown (ActivationToken with TOKEN, then
// ActionInvoked "default", both to the sender). Ends on SIGTERM or when its parent ends.
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

// GDBus checks calls against this description before on_call sees them: a method not listed here,
// or arguments of other types, gets an error reply from GDBus and no JSON line. Outgoing signals
// are not checked against it, so ActionInvoked and ActivationToken need no entry.
constexpr const char* kNotificationsXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// Neither method has an "out" argument, which is why on_call can answer both with a null value.
constexpr const char* kFileManagerXml = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)";

// Filled in by main before it connects to the bus; the handlers only read it afterwards.
struct Options {
  int delay_ms = 0;
  bool silent = false;
  bool markup = false;
  bool file_manager = false;
  bool invoke_default = false;
  std::string click_token;
  // Decides whether to click, whatever the token holds, so an empty TOKEN still produces clicks.
  bool click = false;
};

Options options;
// Each Notify that gets an answer takes the next id, even when its replaces_id names an earlier
// one. Counting starts at 1 because the notification specification rules out 0 as an id.
guint32 next_id = 1;
// The ready line is written when names_owned reaches this number, so it has to equal the count of
// names main asks for.
int names_wanted = 1;
int names_owned = 0;

// dump() escapes line breaks inside strings, so one record stays on one line for LineProcess. The
// flush is needed because standard output is a pipe there and is buffered in full: without it a
// line would sit here while the test waits for it.
void emit(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// Strings, booleans, 32-bit integers and bytes keep their JSON type. Other types become GVariant
// text with type annotations, so a 64-bit unsigned 5 is reported as the string "uint64 5". The
// caller keeps its reference to value.
json to_json(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return g_variant_get_string(value, nullptr);
  // gboolean is an int; without the cast a hint such as suppress-sound would be reported as 1
  // instead of true.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    return static_cast<bool>(g_variant_get_boolean(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTE)) return g_variant_get_byte(value);
  gchar* text = g_variant_print(value, TRUE);
  json printed = text;
  g_free(text);
  return printed;
}

// Starts from json::array() so that an empty list is reported as [] and not null. "&s" borrows
// each string from the array and push_back copies it, so the result outlives the GVariant.
json strings(GVariant* array) {
  json list = json::array();
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const gchar* item = nullptr;
  while (g_variant_iter_next(&iter, "&s", &item)) list.push_back(item);
  return list;
}

// Reports the call first, then answers it at once, later, or not at all, depending on the options.
// Lines therefore appear in order of arrival, whatever the answers do.
void notify(GVariant* parameters, GDBusMethodInvocation* invocation) {
  const gchar *app_name, *app_icon, *summary, *body;
  guint32 replaces_id;
  GVariant *actions, *hints;
  gint32 expire;
  // The "&s" strings point into parameters and must not be freed; "@as" and "@a{sv}" hand out new
  // references, released below once their content is copied to JSON.
  g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces_id, &app_icon, &summary, &body,
                &actions, &hints, &expire);
  json hint_map = json::object();
  GVariantIter iter;
  g_variant_iter_init(&iter, hints);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The "v" in the format unwraps the variant, so to_json sees the inner value. Each value is a
  // new reference that the loop has to release, while the key is only borrowed.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    hint_map[key] = to_json(value);
    g_variant_unref(value);
  }
  emit({{"method", "Notify"},
        {"app_name", app_name},
        {"replaces_id", replaces_id},
        {"app_icon", app_icon},
        {"summary", summary},
        {"body", body},
        {"actions", strings(actions)},
        {"hints", hint_map},
        {"expire_timeout", expire}});
  // Copied before the unref because the search for "default" happens after the GVariant is gone.
  // The list is flat, keys alternating with labels, as in ["default", "Open"].
  const json action_list = strings(actions);
  g_variant_unref(actions);
  g_variant_unref(hints);
  if (options.silent) return;  // the invocation is never answered (nor freed)
  const guint32 id = next_id++;
  GVariant* answer = g_variant_new("(u)", id);
  // Only an answer sent at once is followed by signals; the delayed path below sends the id alone.
  if (options.delay_ms <= 0) {
    GDBusConnection* bus = g_dbus_method_invocation_get_connection(invocation);
    // Connection and sender are read before the answer because returning a value gives up the
    // invocation; the sender is copied for the same reason.
    const std::string sender = g_dbus_method_invocation_get_sender(invocation);
    g_dbus_method_invocation_return_value(invocation, answer);
    const bool has_default =
        std::find(action_list.begin(), action_list.end(), json("default")) != action_list.end();
    // Sent on the same connection after the answer, so the client receives the id before the
    // signal that refers to it. The null destination makes it a broadcast.
    if (options.invoke_default && has_default) {
      g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "ActionInvoked",
                                    g_variant_new("(us)", id, "default"), nullptr);
    }
    // Needs no "default" action in the notification. The token goes first, so the client already
    // has it when ActionInvoked arrives.
    if (options.click) {
      const char* path = "/org/freedesktop/Notifications";
      const char* interface = "org.freedesktop.Notifications";
      g_dbus_connection_emit_signal(bus, sender.c_str(), path, interface, "ActivationToken",
                                    g_variant_new("(us)", id, options.click_token.c_str()), nullptr);
      g_dbus_connection_emit_signal(bus, sender.c_str(), path, interface, "ActionInvoked",
                                    g_variant_new("(us)", id, "default"), nullptr);
      // Has no "method" key, so a search by method name in DesktopPeer::calls passes over it.
      emit({{"signal", "ActionInvoked"}, {"id", id}});
    }
    return;
  }
  struct Late {
    GDBusMethodInvocation* invocation;
    GVariant* answer;
  };
  // One single-shot timer per call: with --delay-ms 100, calls arriving at 0 and 5 ms are answered
  // at about 100 and 105 ms. A blocking sleep here would hold up the calls behind it.
  g_timeout_add(
      static_cast<guint>(options.delay_ms),
      +[](gpointer data) -> gboolean {
        auto* late = static_cast<Late*>(data);
        g_dbus_method_invocation_return_value(late->invocation, late->answer);
        delete late;
        return G_SOURCE_REMOVE;
      },
      new Late{invocation, g_variant_ref_sink(answer)});
}

// Serves both exported objects. A branch that answers must do so exactly once, as returning a
// value consumes the invocation.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const std::string name = method;
  if (name == "Notify") return notify(parameters, invocation);
  if (name == "GetCapabilities") {
    emit({{"method", name}});
    // Leaves the caller waiting until its own time-out.
    if (options.silent) return;
    GVariantBuilder caps;
    g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&caps, "s", "body");
    if (options.markup) g_variant_builder_add(&caps, "s", "body-markup");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    return;
  }
  if (name == "GetServerInformation") {
    emit({{"method", name}});
    // In the specification's order: name, vendor, version, specification version.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "fake", "ferroway", "1", "1.2"));
    return;
  }
  // ShowItems and ShowFolders take the same arguments and are told apart by the reported method
  // name.
  if (std::strcmp(interface, "org.freedesktop.FileManager1") == 0) {
    const gchar* startup_id = nullptr;
    GVariant* uris = nullptr;
    g_variant_get(parameters, "(@as&s)", &uris, &startup_id);
    emit({{"method", name}, {"uris", strings(uris)}, {"startup_id", startup_id}});
    g_variant_unref(uris);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  // Of the declared methods only CloseNotification gets this far; its id is not reported.
  emit({{"method", name}});
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Each XML text holds a single interface, hence interfaces[0]. The registration keeps its own
// reference to the interface description, so the node can be released here.
void export_object(GDBusConnection* bus, const char* xml, const char* path) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, path, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value falls through to the last branch: a trailing --delay-ms is
    // reported as unknown and ends with status 2. A value that is not a number reads as 0, meaning
    // no delay.
    if (arg == "--delay-ms" && i + 1 < argc) {
      options.delay_ms = std::atoi(argv[++i]);
    } else if (arg == "--silent") {
      options.silent = true;
    } else if (arg == "--markup") {
      options.markup = true;
    } else if (arg == "--click" && i + 1 < argc) {
      options.click = true;
      options.click_token = argv[++i];
    } else if (arg == "--file-manager") {
      options.file_manager = true;
    } else if (arg == "--invoke-default") {
      options.invoke_default = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // GLib runs this callback from the main loop and not in signal context, so quitting there is
  // allowed and main goes on to its clean-up.
  g_unix_signal_add(
      SIGTERM,
      +[](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);

  GError* error = nullptr;
  // Finds the test's bus through DBUS_SESSION_BUS_ADDRESS, which PrivateBus set in the parent.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  // Objects are exported before the names are requested; otherwise a client could see the name
  // owned and call an object that does not exist yet.
  export_object(bus, kNotificationsXml, "/org/freedesktop/Notifications");
  if (options.file_manager) {
    export_object(bus, kFileManagerXml, "/org/freedesktop/FileManager1");
    names_wanted = 2;
  }
  // Called once per name from the main loop, so the plain counters need no lock. With
  // --file-manager the first call leaves 1 of 2 and writes nothing; the second writes the ready
  // line.
  const auto acquired = +[](GDBusConnection*, const gchar*, gpointer) {
    if (++names_owned == names_wanted) emit({{"ready", true}});
  };
  // As the names are requested without queueing, one that is already taken ends up here. The
  // process then ends without a ready line, and DesktopPeer::ok() is false after its wait times
  // out.
  const auto lost = +[](GDBusConnection*, const gchar* name, gpointer l) {
    std::fprintf(stderr, "cannot own %s\n", name);
    g_main_loop_quit(static_cast<GMainLoop*>(l));
  };
  g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               acquired, lost, loop, nullptr);
  if (options.file_manager) {
    g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                 acquired, lost, loop, nullptr);
  }
  g_main_loop_run(loop);
  g_object_unref(bus);
  g_main_loop_unref(loop);
  return 0;
}
