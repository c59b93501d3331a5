#pragma once

// The desktop's notification server on the session bus, as the toaster and the download notices both
// talk to it.
namespace ferroway::platform::gtk::notification_server {

inline constexpr const char* kName = "org.freedesktop.Notifications";
inline constexpr const char* kPath = "/org/freedesktop/Notifications";
inline constexpr const char* kInterface = "org.freedesktop.Notifications";
inline constexpr int kCallTimeoutMs = 25'000;
inline constexpr int kDefaultExpiry = -1;  // the server's choice

}  // namespace ferroway::platform::gtk::notification_server
