/*
 * Looks for a copy of the application on the session bus and passes links and an action to it.
 * Both operations go through connection(), so whichever runs first opens the bus and the other
 * reuses it. A bus that cannot be reached comes back as an error from the operation that needed
 * it.
 */
#include "platform/gtk/desktop/front_app_instance.h"

#include <unistd.h>

#include "platform/gtk/desktop/app_bus_calls.h"
#include "platform/gtk/desktop/session_bus.h"

namespace ferroway::platform::gtk {

namespace {

class FrontAppInstance final : public integration::AppInstance {
 public:
  ~FrontAppInstance() override { g_clear_object(&bus_); }

  Result<bool> running_elsewhere(const std::string& identifier) override {
    // Checked before connecting, so a malformed name is an error in its own right and no bus call
    // is made with it.
    if (!g_dbus_is_name(identifier.c_str())) return Error{"not a bus name: " + identifier};
    if (auto connected = connection(); !connected) return connected.error();
    // Comparing user ids means a name owned by a different user's process counts as not running.
    return bus_name_user(bus_, identifier) == static_cast<guint32>(getuid());
  }

  Result<integration::Claim> claim(const std::string&,
                                   std::function<bool(const integration::InstanceRequest&)>) override {
    return Error{"the front program does not serve the name"};
  }

  Result<void> hand_over(const std::string& identifier, const std::vector<std::string>& links,
                         const std::string& action) override {
    if (auto connected = connection(); !connected) return connected.error();
    // No display is open here, so there is no start-up feedback of this process's to end.
    return call_running_copy(bus_, identifier, links, action, launch_data_from_environment());
  }

 private:
  Result<void> connection() {
    // A failed attempt leaves bus_ null, so the next operation tries again.
    if (bus_) return {};
    GError* error = nullptr;
    bus_ = open_session_bus(nullptr, &error);
    if (bus_) return {};
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return Error{text};
  }

  GDBusConnection* bus_ = nullptr;
};

}  // namespace

std::shared_ptr<integration::AppInstance> make_front_app_instance() {
  return std::make_shared<FrontAppInstance>();
}

}  // namespace ferroway::platform::gtk
