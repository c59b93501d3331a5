#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/shell_config.h"
#include "framework/app.h"
#include "framework/service.h"
#include "integration/os/desktop_os.h"

namespace ferroway::integration {

inline constexpr const char* kDeepLinkServiceName = "deep-link";

// The current-link record: absent until a start-up link is captured, written at most once.
class CurrentLink {
 public:
  void set(std::vector<std::string> links) {
    std::lock_guard lock(mutex_);
    links_ = std::move(links);
  }
  std::optional<std::vector<std::string>> get() const {
    std::lock_guard lock(mutex_);
    return links_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<std::string>> links_;
};

// The "deep-link" desktop service, with its settings from the plug-in section of the configuration.
// While the application is built it captures a link given as the program's only argument
// (os.arguments), records it and raises "deep-link://new-url" with it.
framework::Service make_deep_link_service(const config::ShellConfig& config, const DesktopOs& os);

// The service's current-link record in a built application, or nothing when the service is not
// registered.
std::shared_ptr<CurrentLink> current_deep_link(const framework::App& app);

}  // namespace ferroway::integration
