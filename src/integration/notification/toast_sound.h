#pragma once

// The "sound" names a page may give, and what each means for the toast: Windows's own sound events,
// and the freedesktop sound-naming names the Linux desktop plays instead.

#include <optional>
#include <string>
#include <string_view>

namespace ferroway::integration {

enum class ToastSoundKind {
  kSilent,   // absent or not a listed name
  kDefault,  // the system's default notification sound
  kEvent,    // "IM", "Mail", "Reminder", "SMS"
  kLooping,  // "Alarm", "Alarm2".."Alarm10", "Call", "Call2".."Call10": played once
};

// Names are compared exactly, case included.
ToastSoundKind toast_sound_kind(const std::optional<std::string>& sound);

// The Windows audio source ("ms-winsoundevent:Notification." ...), or empty for silent and default.
std::string windows_sound_source(const std::optional<std::string>& sound);

// How the Linux desktop plays it: suppressed for a silent toast, the server's own choice for
// "Default", otherwise a name of the freedesktop sound-naming specification.
struct FreedesktopSound {
  bool suppress = false;
  std::optional<std::string> name;
};
FreedesktopSound freedesktop_sound(const std::optional<std::string>& sound);

}  // namespace ferroway::integration
