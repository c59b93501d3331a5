#include "platform/gtk/desktop/colour_scheme.h"

#include <string>

#include "platform/gtk/desktop/session_bus.h"

namespace ferroway::platform::gtk {
namespace {

constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// Bounds the wait for a portal that is being started by the bus or does not answer.
constexpr int kReadTimeoutMs = 5'000;

bool prefers_dark(GtkSettings* settings) {
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

std::string theme_name(GtkSettings* settings) {
  gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

// The setting's value, however deeply the portal wrapped it (Read answers a variant in a variant).
std::optional<framework::ColourScheme> preference_of(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<framework::ColourScheme> preference;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    preference = framework::portal_colour_scheme(g_variant_get_uint32(inner));
  }
  g_variant_unref(inner);
  return preference;
}

}  // namespace

framework::ColourScheme shown_colour_scheme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return framework::ColourScheme::light;
  return framework::shown_colour_scheme(prefers_dark(settings), theme_name(settings));
}

DesktopColourScheme::DesktopColourScheme(std::function<void(framework::ColourScheme)> on_change)
    : on_change_(std::move(on_change)),
      settings_(gtk_settings_get_default()),
      changes_(shown_colour_scheme()),
      cancellable_(g_cancellable_new()) {
  if (!settings_) return;
  toolkit_prefers_dark_ = prefers_dark(settings_);
  // The desktop may switch themes while the shell runs (a dark theme shows dark whatever we ask).
  theme_name_handler_ =
      g_signal_connect_swapped(settings_, "notify::gtk-theme-name",
                               G_CALLBACK(+[](DesktopColourScheme* self) { self->show(); }), this);

  // Connecting and asking both go through the loop: start-up never waits for the bus or the portal.
  open_session_bus_async(
      cancellable_,
      +[](GObject*, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
        const bool gone = cancelled(error);
        g_clear_error(&error);
        if (gone) return;
        if (bus) static_cast<DesktopColourScheme*>(self)->connected(bus);
      },
      this);
}

DesktopColourScheme::~DesktopColourScheme() {
  g_cancellable_cancel(cancellable_);
  if (theme_name_handler_) g_signal_handler_disconnect(settings_, theme_name_handler_);
  if (bus_) {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_dbus_connection_close(bus_, nullptr, nullptr, nullptr);
    g_object_unref(bus_);
  }
  g_object_unref(cancellable_);
}

void DesktopColourScheme::connected(GDBusConnection* bus) {
  bus_ = bus;
  // A bus that goes away must not end the shell with it.
  g_dbus_connection_set_exit_on_close(bus_, FALSE);
  // Listen before asking, so a change between the answer and the subscription is not lost.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kDesktopPortalName, kSettings, "SettingChanged", kDesktopPortalPath, kNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        if (g_str_equal(space, kNamespace) && g_str_equal(key, kKey)) {
          auto* reader = static_cast<DesktopColourScheme*>(self);
          reader->changed_ = true;
          reader->portal_says(preference_of(value));
        }
        g_variant_unref(value);
      },
      this, nullptr);
  read("ReadOne");
}

void DesktopColourScheme::read(const char* method) {
  struct Asked {
    DesktopColourScheme* self;
    bool read_one;
  };
  g_dbus_connection_call(
      bus_, kDesktopPortalName, kDesktopPortalPath, kSettings, method,
      // Both answer one variant; any other answer is an error here, never a value read blind.
      g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs,
      cancellable_,
      +[](GObject* bus, GAsyncResult* result, gpointer data) {
        const Asked asked = *static_cast<Asked*>(data);
        delete static_cast<Asked*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        if (reply) {
          asked.self->answered(reply);
          g_variant_unref(reply);
          return;
        }
        // Portals before version 2 of the interface have only Read.
        const bool older_portal =
            asked.read_one && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
        g_clear_error(&error);
        // Otherwise no portal, no such setting, no answer in time or the reader gone: GTK's own
        // setting stands.
        if (older_portal) asked.self->read("Read");
      },
      new Asked{this, g_str_equal(method, "ReadOne") != FALSE});
}

void DesktopColourScheme::answered(GVariant* reply) {
  // A change announced while the question was under way is newer than its answer.
  if (changed_) return;
  GVariant* value = g_variant_get_child_value(reply, 0);
  portal_says(preference_of(value));
  g_variant_unref(value);
}

void DesktopColourScheme::portal_says(std::optional<framework::ColourScheme> preference) {
  portal_ = preference;
  show();
}

void DesktopColourScheme::show() {
  if (!settings_) return;
  const bool dark = framework::wants_dark_variant(portal_, toolkit_prefers_dark_);
  if (prefers_dark(settings_) != dark) {
    g_object_set(settings_, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  }
  if (changes_.update(shown_colour_scheme()) && on_change_) on_change_(changes_.shown());
}

}  // namespace ferroway::platform::gtk
