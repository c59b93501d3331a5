/*
 * Carries the application from assembly to exit. AppBuilder::build makes the backend, then the
 * services, then runs their hooks; run enters the loop, whose ready callback opens the declared
 * windows and calls the setup hook. The set of window labels, guarded by a mutex, decides both
 * which labels get a handle and when the loop ends. A start-up error is stored and returned by run
 * after the loop.
 */
#include "framework/app.h"

#include <cstdio>
#include <cstdlib>

namespace ferroway::framework {

App::App(config::ConfigBundle bundle, std::unique_ptr<Backend> backend, unsigned workers)
    : bundle_(std::move(bundle)),
      backend_(std::move(backend)),
      main_thread_(std::this_thread::get_id()),
      pool_(workers) {
  // Both callbacks capture this, so the App must stay at one address while the backend can call
  // them.
  backend_->set_task_spawner([this](std::function<void()> task) { pool_.spawn(std::move(task)); });
  backend_->set_window_closed_handler([this](const std::string& label) { window_closed(label); });
}

App::~App() = default;

const Service* App::find_service(std::string_view name) const {
  // On duplicate names the first registered wins. The result points into services_, so it stays
  // valid only while that vector does not grow.
  for (const auto& s : services_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

void App::on_main_thread(std::function<void()> work) {
  if (is_main_thread()) {
    work();
    return;
  }
  backend_->post(std::move(work));
}

Result<WindowHandle> App::create_window(WindowSettings settings) {
  for (const auto& s : services_) {
    settings.init_scripts.insert(settings.init_scripts.end(), s.page_scripts.begin(), s.page_scripts.end());
  }
  if (auto created = backend_->create_window(settings); !created) return created.error();
  {
    // Recorded only after the backend succeeded. The lock covers just the set: window_closed takes
    // the same non-recursive mutex, so under a wider lock a close reported from inside the backend
    // call would deadlock.
    std::lock_guard lock(windows_mutex_);
    windows_.insert(settings.label);
  }
  return WindowHandle(*this, settings.label);
}

std::optional<WindowHandle> App::get_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return WindowHandle(*this, *it);
}

void App::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  auto window = get_window(label);
  if (!window) return;
  // Both texts go in as JSON literals, so nothing in them can break out of the statement.
  window->evaluate_script("window.dispatchEvent(new CustomEvent(" + nlohmann::json(event).dump() +
                          ", { detail: " + payload.dump() + " }));");
}

void App::on_ready() {
  // Windows the configuration declares come first; the setup hook finds them in place.
  for (const auto& declared : bundle_.config.app.windows) {
    WindowSettings settings;
    settings.label = declared.label;
    if (auto created = create_window(settings); !created) {
      setup_error_ = created.error();
      backend_->exit(1);
      return;
    }
  }
  if (!setup_) return;
  if (auto result = setup_(*this); !result) {
    setup_error_ = result.error();
    backend_->exit(1);
  }
}

void App::window_closed(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
    // With "main" and "about" open, closing one leaves the set non-empty; closing the other
    // empties it and ends the loop with code 0.
    last = windows_.empty();
  }
  // The program lives as long as it has a window: closing the last one ends the loop.
  if (last) backend_->exit(0);
}

Result<int> App::run() {
  const int code = backend_->run([this] { on_ready(); });
  // A stored error takes precedence, so the caller sees it instead of the 1 passed to exit.
  if (setup_error_) return *setup_error_;
  return code;
}

void App::exit_process(int code) {
  // _Exit does not promise to flush stdio buffers, so pending output is written first.
  std::fflush(stdout);
  std::fflush(stderr);
  // Workers may still be running: leave without static destructors pulling state from under them.
  std::_Exit(code);
}

AppBuilder& AppBuilder::service(ServiceFactory factory) {
  factories_.push_back(std::move(factory));
  return *this;
}

AppBuilder& AppBuilder::service(Service service) {
  factories_.push_back([service = std::move(service)](const config::ShellConfig&) { return service; });
  return *this;
}

AppBuilder& AppBuilder::setup(SetupFn setup) {
  setup_ = std::move(setup);
  return *this;
}

AppBuilder& AppBuilder::workers(unsigned count) {
  workers_ = count;
  return *this;
}

Result<std::unique_ptr<App>> AppBuilder::build(config::ConfigBundle bundle,
                                               const BackendFactory& make_backend) {
  auto backend = make_backend(bundle);
  if (!backend) return backend.error();
  auto app = std::make_unique<App>(std::move(bundle), std::move(*backend), workers_);
  app->setup_ = std::move(setup_);
  // The configuration is read from the app because bundle has been moved from. All services exist
  // before the first on_build runs, so a hook can find one registered later.
  for (const auto& factory : factories_) app->services_.push_back(factory(app->config().config));
  for (auto& service : app->services_) {
    if (!service.on_build) continue;
    if (auto built = service.on_build(*app); !built) return built.error();
  }
  return app;
}

}  // namespace ferroway::framework
