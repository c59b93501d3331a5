#pragma once

#include "config/shell_config.h"
#include "framework/service.h"
#include "integration/os/desktop_os.h"

namespace ferroway::integration {

inline constexpr const char* kOpenerServiceName = "opener";

// The "opener" desktop service, with its settings from the plug-in section of the configuration:
// "open_url" and "open_path" open what their scope admits with the desktop's default handler or a
// named program; "reveal_item_in_dir" shows items in the file manager. Its page script sends links
// meant for a new window to "open_url".
framework::Service make_opener_service(const config::ShellConfig& config, const DesktopOs& os);

}  // namespace ferroway::integration
