#pragma once

#include "config/shell_config.h"
#include "framework/service.h"
#include "integration/os/desktop_os.h"

namespace ferroway::integration {

inline constexpr const char* kNotificationServiceName = "notification";

// What the permission commands answer: the desktop has no prompt of its own.
inline constexpr const char* kPermissionGranted = "granted";

// The "notification" desktop service, with its settings from the plug-in section of the configuration:
// "notify" hands a toast to the desktop's toaster and answers at once; permission is always granted.
// Its page script replaces window.Notification.
framework::Service make_notification_service(const config::ShellConfig& config, const DesktopOs& os);

}  // namespace ferroway::integration
