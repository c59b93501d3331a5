#include "integration/global_shortcut/global_shortcut_service.h"

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "framework/bridge/args.h"
#include "integration/global_shortcut/shortcut_texts.h"

namespace ferroway::integration {

namespace {

// Runs work on the main thread and waits for its answer. Work dropped because the loop has ended
// (or an answer that never comes) fails instead of hanging the caller.
Result<void> on_main_thread_and_wait(framework::App& app, std::function<Result<void>()> work,
                                     std::chrono::milliseconds wait) {
  if (app.is_main_thread()) return work();
  auto answer = std::make_shared<std::promise<Result<void>>>();
  auto future = answer->get_future();
  app.on_main_thread([answer, work = std::move(work)] { answer->set_value(work()); });
  if (future.wait_for(wait) != std::future_status::ready) return Error{shortcut_texts::main_thread_gone()};
  try {
    return future.get();
  } catch (const std::future_error&) {
    return Error{shortcut_texts::main_thread_gone()};
  }
}

// The same for work whose outcome the caller must hear as it happened: when the wait runs out before
// the main thread took the work up, the work is withdrawn and never runs; once taken up, the caller
// waits for its real answer however long it takes.
Result<void> on_main_thread_or_withdraw(framework::App& app, std::function<Result<void>()> work,
                                        std::chrono::milliseconds wait) {
  if (app.is_main_thread()) return work();
  enum class Stage { waiting, taken_up, withdrawn };
  struct Handshake {
    std::mutex mutex;
    Stage stage = Stage::waiting;
  };
  auto shared = std::make_shared<Handshake>();
  // Only the posted work holds the promise, so work dropped unrun breaks it.
  auto answer = std::make_shared<std::promise<Result<void>>>();
  auto future = answer->get_future();
  app.on_main_thread([shared, answer, work = std::move(work)] {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->stage == Stage::withdrawn) return;
      shared->stage = Stage::taken_up;
    }
    answer->set_value(work());
  });
  if (future.wait_for(wait) != std::future_status::ready) {
    std::lock_guard lock(shared->mutex);
    if (shared->stage == Stage::waiting) {
      shared->stage = Stage::withdrawn;
      return Error{shortcut_texts::main_thread_timed_out()};
    }
  }
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop ended with the work still queued: it never ran.
    return Error{shortcut_texts::main_thread_gone()};
  }
}

Result<std::vector<Shortcut>> parse_all(const std::vector<std::string>& texts) {
  std::vector<Shortcut> shortcuts;
  for (const auto& text : texts) {
    auto parsed = parse_shortcut(text);
    if (!parsed) return parsed.error();
    shortcuts.push_back(std::move(*parsed));
  }
  return shortcuts;
}

nlohmann::json event_message(const std::string& text, const ShortcutEvent& event) {
  const bool pressed = event.state == framework::HotKeyState::pressed;
  return {{"shortcut", text},
          {"id", event.id},
          {"state", std::string(pressed ? shortcut_texts::kPressed : shortcut_texts::kReleased)}};
}

}  // namespace

Result<void> GlobalShortcuts::register_shortcut(const Shortcut& shortcut, ShortcutHandler handler,
                                                bool window_fallback) {
  if (!app_) return Error{shortcut_texts::main_thread_gone()};
  return on_main_thread_or_withdraw(
      *app_,
      [this, shortcut, handler = std::move(handler), window_fallback] {
        return grab_on_main_thread(shortcut, handler, window_fallback);
      },
      main_thread_wait_);
}

Result<void> GlobalShortcuts::grab_on_main_thread(const Shortcut& shortcut, ShortcutHandler handler,
                                                  bool window_fallback) {
  const std::uint32_t id = shortcut.id();
  {
    std::lock_guard lock(mutex_);
    if (table_.count(id)) return Error{shortcut_texts::already_registered(shortcut.description())};
  }
  const framework::HotKey hot_key{id,
                                  shortcut.modifiers,
                                  shortcut.key,
                                  shortcut.action_name,
                                  shortcut.action_description,
                                  window_fallback};
  auto refusal = app_->backend().register_hot_key(
      hot_key, [this, id](framework::HotKeyState state) { dispatch(id, state); });
  if (refusal) {
    return Error{refusal->held_elsewhere ? shortcut_texts::already_registered(shortcut.description())
                                         : refusal->message};
  }
  // Entered only now that the desktop has accepted it.
  std::lock_guard lock(mutex_);
  table_[id] = Entry{shortcut, std::move(handler)};
  return {};
}

void GlobalShortcuts::unregister_shortcut(const Shortcut& shortcut) {
  if (!app_) return;
  (void)on_main_thread_and_wait(
      *app_,
      [this, id = shortcut.id()]() -> Result<void> {
        std::lock_guard lock(mutex_);
        if (table_.erase(id)) app_->backend().unregister_hot_key(id);
        return {};
      },
      main_thread_wait_);
}

void GlobalShortcuts::unregister_all() {
  if (!app_) return;
  (void)on_main_thread_and_wait(
      *app_,
      [this]() -> Result<void> {
        std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : table_) app_->backend().unregister_hot_key(id);
        table_.clear();
        return {};
      },
      main_thread_wait_);
}

bool GlobalShortcuts::is_registered(const Shortcut& shortcut) const {
  std::lock_guard lock(mutex_);
  return table_.count(shortcut.id()) > 0;
}

void GlobalShortcuts::dispatch(std::uint32_t id, framework::HotKeyState state) {
  // The handler runs outside the lock, so it may register and unregister itself.
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    const auto it = table_.find(id);
    if (it == table_.end()) return;
    entry = it->second;
  }
  if (entry.handler) entry.handler(ShortcutEvent{entry.shortcut, id, state});
}

framework::Service make_global_shortcut_service(const config::ShellConfig& config, const DesktopOs& os) {
  (void)os;
  auto shortcuts = std::make_shared<GlobalShortcuts>();
  framework::Service service;
  service.name = kGlobalShortcutServiceName;
  service.settings = config::service_settings(config, service.name);
  service.state = shortcuts;
  service.on_build = [shortcuts](framework::App& app) -> Result<void> {
    shortcuts->attach(app);
    return {};
  };

  auto& c = service.commands;
  c["register"] = [shortcuts](const nlohmann::json& args,
                              framework::CommandContext& context) -> framework::CommandResult {
    auto texts = framework::args::required<std::vector<std::string>>(args, "shortcuts", "register");
    if (!texts) return texts.error();
    auto channel = framework::args::channel(args, "handler", "register", context);
    if (!channel) return channel.error();
    // Every text must parse before anything is taken.
    auto parsed = parse_all(*texts);
    if (!parsed) return parsed.error();
    for (std::size_t i = 0; i < parsed->size(); ++i) {
      auto done = shortcuts->register_shortcut(
          (*parsed)[i], [channel = *channel, text = (*texts)[i]](const ShortcutEvent& event) {
            channel.send(event_message(text, event));
          });
      if (!done) return done.error();
    }
    return nlohmann::json();
  };
  c["unregister"] = [shortcuts](const nlohmann::json& args,
                                framework::CommandContext&) -> framework::CommandResult {
    auto texts = framework::args::required<std::vector<std::string>>(args, "shortcuts", "unregister");
    if (!texts) return texts.error();
    auto parsed = parse_all(*texts);
    if (!parsed) return parsed.error();
    for (const auto& shortcut : *parsed) shortcuts->unregister_shortcut(shortcut);
    return nlohmann::json();
  };
  c["unregister_all"] = [shortcuts](const nlohmann::json&,
                                    framework::CommandContext&) -> framework::CommandResult {
    shortcuts->unregister_all();
    return nlohmann::json();
  };
  c["is_registered"] = [shortcuts](const nlohmann::json& args,
                                   framework::CommandContext&) -> framework::CommandResult {
    auto text = framework::args::required<std::string>(args, "shortcut", "is_registered");
    if (!text) return text.error();
    auto parsed = parse_shortcut(*text);
    if (!parsed) return parsed.error();
    return nlohmann::json(shortcuts->is_registered(*parsed));
  };
  return service;
}

std::shared_ptr<GlobalShortcuts> global_shortcuts(const framework::App& app) {
  const framework::Service* service = app.find_service(kGlobalShortcutServiceName);
  if (!service) return nullptr;
  const auto* state = std::any_cast<std::shared_ptr<GlobalShortcuts>>(&service->state);
  return state ? *state : nullptr;
}

}  // namespace ferroway::integration
