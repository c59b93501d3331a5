#pragma once

#include <gio/gio.h>

// The desktop's notification server on the session bus, as the toaster and the download notices both
// talk to it.
namespace ferroway::platform::gtk::notification_server {

inline constexpr const char* kName = "org.freedesktop.Notifications";
inline constexpr const char* kPath = "/org/freedesktop/Notifications";
inline constexpr const char* kInterface = "org.freedesktop.Notifications";
inline constexpr int kCallTimeoutMs = 25'000;
inline constexpr int kDefaultExpiry = -1;  // the server's choice

// Whether a GetCapabilities reply ("(as)") says the server reads markup in bodies.
inline bool reads_body_markup(GVariant* capabilities_reply) {
  bool markup = false;
  GVariantIter* capabilities = nullptr;
  g_variant_get(capabilities_reply, "(as)", &capabilities);
  const gchar* capability = nullptr;
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    if (g_strcmp0(capability, "body-markup") == 0) markup = true;
  }
  g_variant_iter_free(capabilities);
  return markup;
}

}  // namespace ferroway::platform::gtk::notification_server
