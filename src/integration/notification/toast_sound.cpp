#include "integration/notification/toast_sound.h"

#include <array>

namespace ferroway::integration {
namespace {

bool is_numbered(std::string_view sound, std::string_view stem) {
  if (sound == stem) return true;
  for (int n = 2; n <= 10; ++n) {
    if (sound == std::string(stem) + std::to_string(n)) return true;
  }
  return false;
}

}  // namespace

ToastSoundKind toast_sound_kind(const std::optional<std::string>& sound) {
  if (!sound) return ToastSoundKind::kSilent;
  if (*sound == "Default") return ToastSoundKind::kDefault;
  for (const char* name : {"IM", "Mail", "Reminder", "SMS"}) {
    if (*sound == name) return ToastSoundKind::kEvent;
  }
  if (is_numbered(*sound, "Alarm") || is_numbered(*sound, "Call")) return ToastSoundKind::kLooping;
  return ToastSoundKind::kSilent;
}

std::string windows_sound_source(const std::optional<std::string>& sound) {
  switch (toast_sound_kind(sound)) {
    case ToastSoundKind::kEvent:
      return "ms-winsoundevent:Notification." + *sound;
    case ToastSoundKind::kLooping:
      return "ms-winsoundevent:Notification.Looping." + *sound;
    case ToastSoundKind::kSilent:
    case ToastSoundKind::kDefault:
      break;
  }
  return {};
}

FreedesktopSound freedesktop_sound(const std::optional<std::string>& sound) {
  switch (toast_sound_kind(sound)) {
    case ToastSoundKind::kSilent:
      return {true, std::nullopt};
    case ToastSoundKind::kDefault:
      return {};
    case ToastSoundKind::kEvent:
      if (*sound == "Mail") return {false, "message-new-email"};
      if (*sound == "Reminder") return {false, "alarm-clock-elapsed"};
      return {false, "message-new-instant"};  // IM, SMS
    case ToastSoundKind::kLooping:
      if (sound->starts_with("Call")) return {false, "phone-incoming-call"};
      return {false, "alarm-clock-elapsed"};
  }
  return {};
}

}  // namespace ferroway::integration
