#pragma once

// The check command's work over a page's resource table, shared by the service and the developer tool.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "framework/bridge/resource_table.h"
#include "integration/updater/check.h"
#include "integration/updater/update_settings.h"

namespace ferroway::integration::updater {

// Runs one check with the page's arguments; an offer is kept in resources and its summary returned as
// JSON text. Nothing when there is no update.
Result<std::optional<std::string>> check_and_keep(const UpdateSettings& settings, const ProgramInfo& program,
                                                  const nlohmann::json& args,
                                                  framework::ResourceTable& resources);

}  // namespace ferroway::integration::updater
