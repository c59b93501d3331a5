// Subcommands over the updater: a check, exactly as a page would receive its answer, and a check
// followed by the download of its offer.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/outside_json.h"
#include "config/shell_config.h"
#include "dev_command.h"
#include "framework/bridge/resource_table.h"
#include "integration/updater/check_command.h"
#include "integration/updater/download_command.h"
#include "integration/updater/update_settings.h"

namespace ferroway::dev {
namespace {

using namespace integration::updater;

// Prints to stdout and hands back status 1, so a caller can end with one return. Status 2, with
// its text on stderr, is kept for bad usage and unreadable JSON arguments.
int rejected(const std::string& text) {
  std::printf("%s\n", text.c_str());
  return 1;
}

// A JSON argument, read like any outside document; a refusal is the line to print.
Result<nlohmann::json> json_argument(const std::string& text) {
  // Nesting is checked on the raw text before the parser sees it, so an overly deep document gets
  // its own message instead of the general one below.
  if (!json_nesting_within(text)) return Error{std::string(kJsonNestedTooDeeply)};
  auto value = parse_outside_json(text);
  if (!value) return Error{"the arguments must be JSON"};
  return std::move(*value);
}

// The positional JSON arguments and the options shared by the updater subcommands.
struct UpdateArgs {
  std::vector<std::string> positional;
  std::optional<std::string> current_version;
  bool show_asset = false;
};

// Options may stand anywhere among the positionals: `{} --current-version 1.2.0 []` gives
// positional `{}` and `[]` and current_version 1.2.0. An empty result means an unknown option,
// which callers answer with their usage text.
std::optional<UpdateArgs> split_args(const Args& args) {
  UpdateArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    // The bounds test keeps args[++i] in range. A trailing --current-version without a value falls
    // through to the "--" branch and is refused. If the option is repeated, the last value wins.
    if (args[i] == "--current-version" && i + 1 < args.size()) {
      out.current_version = args[++i];
    } else if (args[i] == "--show-asset") {
      out.show_asset = true;
    } else if (args[i].starts_with("--")) {
      return std::nullopt;
    } else {
      out.positional.push_back(args[i]);
    }
  }
  return out;
}

// update-check SETTINGS_JSON [ARGS_JSON] [--current-version V] [--show-asset]
int update_check(const Args& raw) {
  const auto args = split_args(raw);
  if (!args || args->positional.empty() || args->positional.size() > 2) {
    std::fprintf(stderr,
                 "usage: update-check SETTINGS_JSON [ARGS_JSON] [--current-version V] [--show-asset]\n");
    return 2;
  }
  const auto settings_json = json_argument(args->positional[0]);
  // A missing second argument counts as an empty object, so the check below has a document to read
  // either way.
  const auto check_json =
      args->positional.size() > 1 ? json_argument(args->positional[1]) : nlohmann::json::object();
  // Both results are tested before either is dereferenced; when both are bad, only the settings
  // error is printed.
  for (const auto* parsed : {&settings_json, &check_json}) {
    if (!*parsed) {
      std::fprintf(stderr, "update-check: %s\n", parsed->error().message.c_str());
      return 2;
    }
  }
  auto settings = read_update_settings(*settings_json);
  if (!settings) return rejected(settings.error().message);

  const auto config = config::build_shell_config();
  auto program =
      running_program(args->current_version.value_or(config.identity.version), config.identity.product_name);
  // The override is parsed here as well, so a malformed version ends the command with the parser's
  // message before any check is made.
  if (args->current_version) {
    auto version = parse_semver(*args->current_version);
    if (!version) return rejected(version.error().message);
    program.version = std::move(*version);
  }

  framework::ResourceTable resources;
  auto summary = check_and_keep(*settings, program, *check_json, resources);
  if (!summary) return rejected(summary.error().message);
  // Two layers are unwrapped: the outer one holds an error, the inner one is empty when there is
  // no offer. No offer is a normal answer here, hence status 0.
  if (!*summary) {
    std::printf("null\n");
    return 0;
  }
  std::printf("%s\n", (*summary)->c_str());
  if (args->show_asset) {
    // The rid in the summary is the key of the offer kept in the local table, so the lookup has to
    // happen before this function returns.
    const auto rid = nlohmann::json::parse(**summary)["rid"].get<framework::ResourceId>();
    const auto offer = resources.get<OfferResource>(rid);
    // ordered_json keeps insertion order, so url is printed before signature.
    nlohmann::ordered_json asset;
    asset["url"] = (*offer)->offer.download_url;
    asset["signature"] = (*offer)->offer.signature;
    std::printf("%s\n", asset.dump().c_str());
  }
  return 0;
}

// update-download SETTINGS_JSON [CHECK_ARGS_JSON] [DOWNLOAD_ARGS_JSON] [--current-version V]
int update_download(const Args& raw) {
  const auto args = split_args(raw);
  // split_args accepts --show-asset for both subcommands, so this one has to refuse it itself.
  if (!args || args->positional.empty() || args->positional.size() > 3 || args->show_asset) {
    std::fprintf(stderr,
                 "usage: update-download SETTINGS_JSON [CHECK_ARGS_JSON] [DOWNLOAD_ARGS_JSON] "
                 "[--current-version V]\n");
    return 2;
  }
  std::vector<nlohmann::json> parsed;
  // Runs three times whatever was given, filling gaps with empty objects, so parsed[0] to
  // parsed[2] exist below. With one positional, slots 1 and 2 are `{}`.
  for (size_t i = 0; i < 3; ++i) {
    auto value = i < args->positional.size() ? json_argument(args->positional[i]) : nlohmann::json::object();
    if (!value) {
      std::fprintf(stderr, "update-download: %s\n", value.error().message.c_str());
      return 2;
    }
    parsed.push_back(std::move(*value));
  }
  auto settings = read_update_settings(parsed[0]);
  if (!settings) return rejected(settings.error().message);
  const auto config = config::build_shell_config();
  auto program = running_program(config.identity.version, config.identity.product_name);
  if (args->current_version) {
    auto version = parse_semver(*args->current_version);
    if (!version) return rejected(version.error().message);
    program.version = std::move(*version);
  }
  framework::ResourceTable resources;
  auto summary = check_and_keep(*settings, program, parsed[1], resources);
  if (!summary) return rejected(summary.error().message);
  // Without an offer there is nothing to download, so the same "null" that update-check reports
  // with status 0 ends here with status 1.
  if (!*summary) return rejected("null");
  const auto rid = nlohmann::json::parse(**summary)["rid"].get<framework::ResourceId>();
  const auto offer = resources.get<OfferResource>(rid);
  // Read only after the check has produced an offer, so a mistake in these arguments goes
  // unreported when the check fails or finds nothing.
  auto download_args = read_download_args(parsed[2], "download");
  if (!download_args) return rejected(download_args.error().message);
  // Messages passed to the callback go to stdout one per line, ahead of the final size line. The
  // package stays in memory here; only its size is reported.
  auto package = download_verified(*settings, (*offer)->offer, *download_args,
                                   [](const std::string& message) { std::printf("%s\n", message.c_str()); });
  if (!package) return rejected(package.error().message);
  std::printf("package %zu bytes\n", package->size());
  return 0;
}

Registrar update_download_reg{{"update-download",
                               "SETTINGS_JSON [CHECK_ARGS_JSON] [DOWNLOAD_ARGS_JSON] [--current-version V]",
                               &update_download}};
Registrar update_check_reg{
    {"update-check", "SETTINGS_JSON [ARGS_JSON] [--current-version V] [--show-asset]", &update_check}};

}  // namespace
}  // namespace ferroway::dev
