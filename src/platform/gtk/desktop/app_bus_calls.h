#pragma once

// The calls a later copy makes to the running one, with GIO alone: the front program makes them before
// any display library is loaded, the shell makes the same ones when it loses a race for the name.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace ferroway::platform::gtk {

// "/com/balvek/ferroway" for "com.balvek.ferroway".
std::string app_object_path(const std::string& identifier);

// The user a bus name (unique or well-known) belongs to, or nothing when the name has no owner.
std::optional<guint32> bus_name_user(GDBusConnection* bus, const std::string& name);

// The launcher's start-up id and activation token, as they travel in the calls' platform data.
struct LaunchData {
  std::string startup_id;
  std::string token;
};

// The launcher's data as the environment holds it now (the display takes the start-up id away when it
// opens).
LaunchData launch_data_from_environment();

// Hands the running copy the action, else the links (Open), else a plain Activate.
Result<void> call_running_copy(GDBusConnection* bus, const std::string& identifier,
                               const std::vector<std::string>& links, const std::string& action,
                               const LaunchData& launch);

}  // namespace ferroway::platform::gtk
