/*
 * Assembles the deep-link service from a shared link record, a build hook that fills it and the
 * commands that pages call. The hook captures the start-up link, and "get_current" later reads it
 * from the same record. The three registration commands pass through one helper that checks the
 * scheme before the desktop's registrar sees it. Code outside the service reaches the record
 * through the service's type-erased state.
 */
#include "integration/deep_link/deep_link_service.h"

#include <algorithm>

#include "framework/bridge/args.h"
#include "integration/deep_link/deep_link_texts.h"
#include "integration/deep_link/scheme_registrar.h"
#include "integration/deep_link/start_capture.h"

namespace ferroway::integration {

namespace {

using framework::CommandContext;
using framework::CommandResult;

// A scheme as URLs spell it: a letter, then letters, digits, "+", "-" and ".". It names registry keys
// and desktop files, so nothing else (no separator, no line break) gets that far.
bool is_scheme_name(std::string_view scheme) {
  // Plain ASCII ranges, so the result does not depend on the C locale and bytes of non-ASCII
  // letters are refused.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The empty test must come first, because scheme[0] may not be read from an empty view.
  if (scheme.empty() || !letter(scheme[0])) return false;
  return std::all_of(scheme.begin(), scheme.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// The registration commands share their argument and their answer when the desktop has no registrar.
CommandResult with_scheme(const nlohmann::json& args, const char* command,
                          const std::shared_ptr<SchemeRegistrar>& registrar,
                          const std::function<CommandResult(SchemeRegistrar&, const std::string&)>& run) {
  // The order decides which error the page sees: a missing argument, then a bad scheme name, then
  // the missing registrar. run is called only once all three have passed, so it can use its
  // reference without a null check.
  auto scheme = framework::args::required<std::string>(args, "protocol", command);
  if (!scheme) return scheme.error();
  if (!is_scheme_name(*scheme)) return Error{deep_link_texts::invalid_scheme(*scheme)};
  if (!registrar) return Error{deep_link_texts::kNoRegistrar};
  return run(*registrar, *scheme);
}

}  // namespace

framework::Service make_deep_link_service(const config::ShellConfig& config, const DesktopOs& os) {
  // The build hook, "get_current" and service.state share this one object, so it lives as long as
  // any of them does.
  auto current = std::make_shared<CurrentLink>();
  framework::Service service;
  service.name = kDeepLinkServiceName;
  service.settings = config::service_settings(config, service.name);
  service.state = current;

  // The start-up capture, before any window exists: nobody listens yet, so the link stays recorded.
  service.on_build = [current, settings = service.settings, arguments = os.arguments](framework::App& app) {
    if (const auto link = capture_start_link(settings, arguments)) {
      // Recorded before the event goes out, so a listener that reacts by asking for the current
      // link already finds it.
      current->set({*link});
      app.events()->emit(deep_link_texts::kNewUrlEvent, nlohmann::json::array({*link}));
    }
    // Starting without a usable link is the normal case and does not fail the build.
    return Result<void>{};
  };

  auto& c = service.commands;
  c["get_current"] = [current](const nlohmann::json&, CommandContext&) -> CommandResult {
    const auto links = current->get();
    // Answers JSON null until a link has been captured, then an array of URL texts.
    return links ? nlohmann::json(*links) : nlohmann::json();
  };
  // Copied out of os, since the commands outlive this call and must not refer back to its
  // parameter.
  const auto registrar = os.scheme_registrar;
  c["register"] = [registrar](const nlohmann::json& args, CommandContext&) -> CommandResult {
    return with_scheme(args, "register", registrar,
                       [](SchemeRegistrar& r, const std::string& s) -> CommandResult {
                         if (auto done = r.register_scheme(s); !done) return done.error();
                         return nlohmann::json();
                       });
  };
  c["unregister"] = [registrar](const nlohmann::json& args, CommandContext&) -> CommandResult {
    return with_scheme(args, "unregister", registrar,
                       [](SchemeRegistrar& r, const std::string& s) -> CommandResult {
                         if (auto done = r.unregister_scheme(s); !done) return done.error();
                         return nlohmann::json();
                       });
  };
  c["is_registered"] = [registrar](const nlohmann::json& args, CommandContext&) -> CommandResult {
    return with_scheme(args, "is_registered", registrar,
                       [](SchemeRegistrar& r, const std::string& s) -> CommandResult {
                         auto registered = r.is_registered(s);
                         // Tests whether there is an answer, not what it says: "not registered"
                         // goes on to the next line as false.
                         if (!registered) return registered.error();
                         return nlohmann::json(*registered);
                       });
  };
  return service;
}

std::shared_ptr<CurrentLink> current_deep_link(const framework::App& app) {
  const framework::Service* service = app.find_service(kDeepLinkServiceName);
  if (!service) return nullptr;
  // The type must match what make_deep_link_service stored, shared_ptr included. The pointer form
  // of any_cast gives null on a mismatch instead of throwing.
  const auto* state = std::any_cast<std::shared_ptr<CurrentLink>>(&service->state);
  return state ? *state : nullptr;
}

}  // namespace ferroway::integration
