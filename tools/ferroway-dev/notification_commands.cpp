// Subcommands over the notification service's rules: the Windows toast document, the application
// identity toasts are shown under, and the type check of "notify".
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "config/shell_config.h"
#include "dev_command.h"
#include "integration/notification/notification_options.h"
#include "integration/notification/toast_document.h"

namespace ferroway::dev {
namespace {

using nlohmann::json;

std::optional<json> parse_json(const std::string& text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    std::fprintf(stderr, "not JSON: %s\n", text.c_str());
    return std::nullopt;
  }
  return value;
}

// notify-check OPTIONS_JSON: "ok", or the text "notify" rejects those options with (exit 1).
int notify_check(const Args& args) {
  if (args.size() != 1) return 2;
  auto options = parse_json(args[0]);
  if (!options) return 2;
  auto read = integration::read_notification_options(json{{"options", *options}});
  std::printf("%s\n", read.ok() ? "ok" : read.error().message.c_str());
  return read.ok() ? 0 : 1;
}

// toast-xml OPTIONS_JSON [WINDOWS_MAJOR]: the toast document "notify" shows for those options
// (Windows 10 unless a major version is given).
int toast_xml(const Args& args) {
  if (args.empty() || args.size() > 2) return 2;
  auto options = parse_json(args[0]);
  if (!options) return 2;
  int major = 10;
  if (args.size() == 2) {
    try {
      major = std::stoi(args[1]);
    } catch (const std::exception&) {
      std::fprintf(stderr, "not a version number: %s\n", args[1].c_str());
      return 2;
    }
  }
  auto read = integration::read_notification_options(json{{"options", *options}});
  if (!read) {
    std::printf("%s\n", read.error().message.c_str());
    return 1;
  }
  const config::ShellConfig config = config::build_shell_config();
  integration::Toast toast{read->title.value_or(config.identity.product_name), read->body.value_or(""),
                           read->sound, config.identity.identifier};
  std::printf("%s", integration::toast_document(toast, major).c_str());
  return 0;
}

// toast-identity PROGRAM_FOLDER: the application identity toasts of a program in that folder use.
int toast_identity(const Args& args) {
  if (args.size() != 1) return 2;
  const config::ShellConfig config = config::build_shell_config();
  std::printf("%s\n", integration::toast_app_identity(args[0], config.identity.identifier).c_str());
  return 0;
}

const Registrar notify_check_registrar{{"notify-check", "OPTIONS_JSON", &notify_check}};
const Registrar toast_xml_registrar{{"toast-xml", "OPTIONS_JSON [WINDOWS_MAJOR]", &toast_xml}};
const Registrar toast_identity_registrar{{"toast-identity", "PROGRAM_FOLDER", &toast_identity}};

}  // namespace
}  // namespace ferroway::dev
