#pragma once

// The application: the configuration bundle, the registered desktop services, the backend that owns
// the event loop and the windows, and the worker pool. Built once by AppBuilder on the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "config/shell_config.h"
#include "framework/backend.h"
#include "framework/bridge/events.h"
#include "framework/service.h"
#include "framework/task_pool.h"
#include "framework/window_handle.h"

namespace ferroway::framework {

class App;

// Called once on the main thread when the event loop is ready; an error is fatal.
using SetupFn = std::function<Result<void>(App& app)>;
// Builds a service when the application is built, from the configuration it reads its settings from.
using ServiceFactory = std::function<Service(const config::ShellConfig& config)>;
using BackendFactory = std::function<Result<std::unique_ptr<Backend>>(const config::ConfigBundle& bundle)>;

class App {
 public:
  App(config::ConfigBundle bundle, std::unique_ptr<Backend> backend, unsigned workers);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Immutable after start; read from any thread.
  const config::ConfigBundle& config() const { return bundle_; }
  // In registration order.
  const std::vector<Service>& services() const { return services_; }
  const Service* find_service(std::string_view name) const;

  Backend& backend() { return *backend_; }

  // Any thread: runs task on a worker.
  void spawn(std::function<void()> task) { pool_.spawn(std::move(task)); }
  // Any thread: runs work on the main thread, at once when already there, otherwise queued behind
  // the work queued before it. The one way code off the main thread reaches the backend.
  void on_main_thread(std::function<void()> work);
  bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // Main thread: creates a window; every service's page scripts join its own init scripts.
  Result<WindowHandle> create_window(WindowSettings settings);
  // Any thread: the window of that label, or nothing when there is none.
  std::optional<WindowHandle> get_window(std::string_view label);

  // Any thread: dispatches a DOM CustomEvent named event, with payload as its detail, on the
  // window's current top-level document. Fire-and-forget like every window request.
  void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload);

  // Any thread: the application's events, shared with the page bridge. A native listener hears every
  // event of that name, from pages ("plugin:event|emit") and from native code (events()->emit); the
  // deep-link handler listens to "deep-link://new-url".
  std::uint64_t listen(std::string event, EventListener listener) {
    return events_->listen(std::move(event), std::move(listener));
  }
  void unlisten(std::uint64_t id) { events_->unlisten(id); }
  const std::shared_ptr<EventBus>& events() const { return events_; }

  // Main thread: runs the event loop; on_ready creates the declared windows and calls the setup hook.
  // Returns the exit code, or the setup hook's error (the loop is then ended).
  Result<int> run();
  // Any thread: asks the loop to end with code; false when the loop is already gone.
  bool exit(int code) { return backend_->exit(code); }
  // Ends the process at once with code, for when the loop can no longer be asked.
  [[noreturn]] void exit_process(int code);

 private:
  friend class AppBuilder;
  void on_ready();
  void window_closed(const std::string& label);

  config::ConfigBundle bundle_;
  std::unique_ptr<Backend> backend_;
  std::vector<Service> services_;
  SetupFn setup_;
  std::optional<Error> setup_error_;
  std::thread::id main_thread_;
  std::mutex windows_mutex_;
  std::set<std::string, std::less<>> windows_;
  std::shared_ptr<EventBus> events_ = std::make_shared<EventBus>();
  TaskPool pool_;  // declared last: its workers stop before the rest goes away
};

class AppBuilder {
 public:
  // Services are built and initialised in the order they are registered.
  AppBuilder& service(ServiceFactory factory);
  AppBuilder& service(Service service);
  AppBuilder& setup(SetupFn setup);
  AppBuilder& workers(unsigned count);

  // Starts the backend, builds the services and runs their on_build hooks in order. Fails with the
  // backend's or the first service's error.
  Result<std::unique_ptr<App>> build(config::ConfigBundle bundle, const BackendFactory& make_backend);

 private:
  std::vector<ServiceFactory> factories_;
  SetupFn setup_;
  unsigned workers_ = 2;
};

}  // namespace ferroway::framework
