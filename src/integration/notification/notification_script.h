#pragma once

// The notification service's page script (notification.js beside this file), compiled in as text.

namespace ferroway::integration {

// Replaces the page's window.Notification with one that calls the "notification" commands.
extern const char kNotificationPageScript[];

}  // namespace ferroway::integration
