#pragma once

// The Windows toast: its XML document and the application identity it is shown under. Pure, so the
// rules are tested on any machine.

#include <string>
#include <string_view>

#include "integration/notification/toaster.h"

namespace ferroway::integration {

// Windows PowerShell's application identity, which toasts of a development build borrow.
inline constexpr std::string_view kPowerShellAppId =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

// The toast document for Windows of that major version: "ToastGeneric" above 6, "ToastText04" up
// to 6; the title, an empty line and the body; the audio element of the sound.
std::string toast_document(const Toast& toast, int windows_major);

// The application identity for a program run from program_folder: the identifier, except for a
// development build run from its build folder ("...\target\debug" or "...\target\release").
std::string toast_app_identity(std::string_view program_folder, std::string_view identifier);

}  // namespace ferroway::integration
