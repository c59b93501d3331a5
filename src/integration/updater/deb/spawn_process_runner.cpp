/*
 * Starts child processes through GLib in three ways: wait for the end, write bytes to the child's
 * standard input and then wait, or launch and return at once. Each way refuses an empty argv,
 * builds a C argument array from the caller's strings and turns a GError into an Error. Both
 * waiting ways pass the raw wait status through the same translation, so they report a given
 * ending alike. The class has no fields, so runs share nothing through it.
 */
#include "integration/updater/deb/spawn_process_runner.h"

#include <errno.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace ferroway::integration::updater {
namespace {

// GLib wants a NULL-terminated array of mutable C strings.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  // The pointers reach into argv's own strings, so argv must stay alive and unchanged while the
  // result is in use.
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& arg : argv) out.push_back(const_cast<char*>(arg.c_str()));
  out.push_back(nullptr);
  return out;
}

// Takes ownership of error: the message is copied before the free, so the caller must not touch
// the pointer afterwards.
Error take_error(GError* error) {
  Error out{error ? error->message : "failed to start process"};
  if (error) g_error_free(error);
  return out;
}

Result<int> status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // Follows the shell's convention: a child killed by SIGKILL (9) gives 137, the same number as a
  // child that exits with 137 itself.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return Error{"process ended abnormally"};
}

// Writes the pieces to fd until they are written or the reader has gone. A reader that has gone
// raises SIGPIPE in this thread: it is held back while writing and taken away before it is released.
void feed(int fd, const std::vector<std::string_view>& input) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  bool broken = false;
  for (std::string_view piece : input) {
    while (!piece.empty() && !broken) {
      const ssize_t written = write(fd, piece.data(), piece.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        broken = true;
        break;
      }
      // A write may take only part of a piece; the rest goes round the loop again.
      piece.remove_prefix(static_cast<size_t>(written));
    }
  }
  if (broken) {
    // The zero timeout makes this a poll, so it ends at once when no SIGPIPE is pending.
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
    return status_of(wait_status);
  }

  Result<int> run_with_input(const std::vector<std::string>& argv,
                             const std::vector<std::string_view>& input) override {
    if (argv.empty()) return Error{"no program to run"};
    auto args = c_argv(argv);
    GPid pid = 0;
    int stdin_fd = -1;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the waitpid below, which needs it to collect
    // the status.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, nullptr, nullptr, &pid, &stdin_fd,
                                  nullptr, nullptr, &error)) {
      return take_error(error);
    }
    feed(stdin_fd, input);
    // Closing the pipe gives the child its end of input. It must come before the wait: a child
    // that reads to the end would otherwise never exit.
    close(stdin_fd);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0) {
      if (errno != EINTR) return Error{"lost the process it started"};
    }
    g_spawn_close_pid(pid);
    return status_of(wait_status);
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
