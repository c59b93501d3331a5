/*
 * Builds the program and the parameter string that start a setup program or a Windows Installer
 * package. Each builder collects its arguments in order, quotes the relaunch arguments by the rule
 * for the program that reads them, and joins everything with single spaces. Installer arguments go
 * in unquoted, so one that contains spaces must already carry its own quotes.
 */
#include "integration/updater/install/installer_command.h"

namespace ferroway::integration::updater {
namespace {

std::vector<std::string> setup_mode_switches(InstallMode mode) {
  switch (mode) {
    case InstallMode::basic_ui:
      return {};
    case InstallMode::quiet:
      return {"/S", "/R"};
    case InstallMode::passive:
      return {"/P", "/R"};
  }
  return {};
}

std::string installer_mode_switch(InstallMode mode) {
  switch (mode) {
    case InstallMode::basic_ui:
      return "/qb+";
    case InstallMode::quiet:
      return "/quiet";
    case InstallMode::passive:
      return "/passive";
  }
  return "/passive";
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

std::string quote_setup_argument(std::string_view argument) {
  const bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (enclose) out += '"';
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // The run before a quote doubles, and one more escapes the quote itself.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // A run at the end doubles before the closing quote, which would otherwise be escaped.
  out.append(enclose ? backslashes * 2 : backslashes, '\\');
  if (enclose) out += '"';
  return out;
}

// The result sits inside the quoted LAUNCHAPPARGS value, where two quotes stand for one literal
// quote: a b becomes ""a b"", which the property holds as "a b".
std::string quote_installer_property_argument(std::string_view argument) {
  // Four quotes reach the property as two, which keeps an empty argument in its place.
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string escaped;
  for (char c : argument) {
    if (c == '"') {
      // The property holds these four as two, which inside a quoted argument read as one quote.
      escaped += "\"\"\"\"";
    } else {
      escaped += c;
    }
  }
  // An option keeps its name outside the quotes: -name=a b becomes -name=""a b"". The split is at
  // the first equals sign, so later ones stay in the value.
  const size_t equals = escaped.find('=');
  if (escaped.starts_with('-') && equals != std::string::npos) {
    return escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + escaped + "\"\"";
}

InstallerCommand setup_program_command(const std::string& setup_path, InstallMode mode,
                                       const std::vector<std::string>& installer_args,
                                       const std::vector<std::string>& program_args) {
  std::vector<std::string> arguments = setup_mode_switches(mode);
  arguments.push_back("/UPDATE");
  arguments.push_back("/ARGS");
  for (const auto& argument : program_args) arguments.push_back(quote_setup_argument(argument));
  append(arguments, installer_args);
  return InstallerCommand{setup_path, join(arguments, " ")};
}

InstallerCommand windows_installer_command(const std::string& package_path, InstallMode mode,
                                           const std::vector<std::string>& installer_args,
                                           const std::vector<std::string>& program_args,
                                           const std::optional<std::string>& system_root) {
  // Without a system root the bare name is used, and finding the program is left to whoever starts
  // it.
  std::string program = system_root ? *system_root + "\\System32\\msiexec.exe" : "msiexec.exe";
  std::vector<std::string> relaunch;
  for (const auto& argument : program_args) relaunch.push_back(quote_installer_property_argument(argument));

  std::vector<std::string> arguments{"/i", "\"" + package_path + "\"", installer_mode_switch(mode),
                                     "/promptrestart"};
  append(arguments, installer_args);
  arguments.push_back("AUTOLAUNCHAPP=True");
  // The outer quotes keep all relaunch arguments in one property value: a b and c give
  // LAUNCHAPPARGS="""a b"" c".
  arguments.push_back("LAUNCHAPPARGS=\"" + join(relaunch, " ") + "\"");
  return InstallerCommand{std::move(program), join(arguments, " ")};
}

}  // namespace ferroway::integration::updater
