#pragma once

#include "config/shell_config.h"
#include "framework/service.h"
#include "integration/os/desktop_os.h"

namespace ferroway::integration {

inline constexpr const char* kOpenerServiceName = "opener";

// The "opener" desktop service, with its settings from the plug-in section of the configuration.
framework::Service make_opener_service(const config::ShellConfig& config, const DesktopOs& os);

}  // namespace ferroway::integration
