#include "integration/updater/deb/spawn_process_runner.h"

#include <glib.h>
#include <sys/wait.h>

namespace ferroway::integration::updater {
namespace {

// GLib wants a NULL-terminated array of mutable C strings.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

Error take_error(GError* error) {
  Error out{error ? error->message : "failed to start process"};
  if (error) g_error_free(error);
  return out;
}

class SpawnProcessRunner final : public ProcessRunner {
 public:
  Result<int> run(const std::vector<std::string>& argv) override {
    if (argv.empty()) return Error{"no program to run"};
    auto args = c_argv(argv);
    int wait_status = 0;
    GError* error = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN);
    if (!g_spawn_sync(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &wait_status,
                      &error)) {
      return take_error(error);
    }
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return Error{"process ended abnormally"};
  }

  Result<void> start(const std::vector<std::string>& argv) override {
    if (argv.empty()) return Error{"no program to run"};
    auto args = c_argv(argv);
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the child through an intermediate process, so it
    // is nobody's zombie and lives on after this process ends.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN);
    if (!g_spawn_async(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
      return take_error(error);
    }
    return {};
  }
};

}  // namespace

std::shared_ptr<ProcessRunner> make_spawn_process_runner() {
  return std::make_shared<SpawnProcessRunner>();
}

}  // namespace ferroway::integration::updater
