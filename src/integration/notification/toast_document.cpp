#include "integration/notification/toast_document.h"

#include "base/markup_escape.h"
#include "integration/notification/toast_sound.h"

namespace ferroway::integration {

std::string toast_document(const Toast& toast, int windows_major) {
  const char* template_name = windows_major > 6 ? "ToastGeneric" : "ToastText04";
  std::string xml = "<toast duration=\"short\">\n";
  xml += "  <visual>\n";
  xml += "    <binding template=\"" + std::string(template_name) + "\">\n";
  xml += "      <text id=\"1\">" + escape_markup(toast.title) + "</text>\n";
  xml += "      <text id=\"2\"></text>\n";
  xml += "      <text id=\"3\">" + escape_markup(toast.body) + "</text>\n";
  xml += "    </binding>\n";
  xml += "  </visual>\n";
  switch (toast_sound_kind(toast.sound)) {
    case ToastSoundKind::kSilent:
      xml += "  <audio silent=\"true\"/>\n";
      break;
    case ToastSoundKind::kDefault:
      break;
    case ToastSoundKind::kEvent:
    case ToastSoundKind::kLooping:
      xml += "  <audio src=\"" + escape_markup(windows_sound_source(toast.sound)) + "\"/>\n";
      break;
  }
  xml += "</toast>\n";
  return xml;
}

std::string toast_app_identity(std::string_view program_folder, std::string_view identifier) {
  if (program_folder.ends_with("\\target\\debug") || program_folder.ends_with("\\target\\release")) {
    return std::string(kPowerShellAppId);
  }
  return std::string(identifier);
}

}  // namespace ferroway::integration
