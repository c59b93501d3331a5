// A second start's hand-over beside a bare bus call: with a shell running (the developer tool's shell
// against the stand-in server), the product program is started again with no argument, and timed from
// exec to exit; beside it `gdbus call` of Activate on the same bus and the same running copy. The two
// take turns, so a passing load on the machine spreads over both. Reported: the median and fastest of
// each, the ratio of the medians, and the engine's helper programs started while the second starts
// ran (which should be none), beside those started while the bare calls ran (the running copy's own,
// as a yardstick: the watch sees every start of a helper, not who started it).
//
// handover_bench [RUNS]   (default 20; run under a display and a session bus: bench/handover/run)
#include <fcntl.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cstring>

#include "integration/shell/harness.h"

namespace {

using namespace ferroway::testing;

const fs::path kProgram = fs::path(FERROWAY_BIN_DIR) / "ferroway";
// The engine's helper programs (network, web content, GPU) live here; each start of one opens it.
const fs::path kEngineHelpers = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1";

const std::vector<std::string> kBareCall = {"/usr/bin/gdbus",
                                            "call",
                                            "--session",
                                            "--dest",
                                            "com.balvek.ferroway",
                                            "--object-path",
                                            "/com/balvek/ferroway",
                                            "--method",
                                            "org.freedesktop.Application.Activate",
                                            "{}"};

// Runs argv to its end: the wall time from before the fork until it has been reaped, in ms, and its
// exit status (-1: not a normal exit).
std::pair<double, int> time_run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
  return {ms, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Counts the engine helper programs started while it is open.
class EngineStarts {
 public:
  EngineStarts() : fd_(inotify_init1(IN_NONBLOCK)) {
    if (fd_ >= 0) inotify_add_watch(fd_, kEngineHelpers.c_str(), IN_OPEN);
  }
  ~EngineStarts() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // The helpers opened since the last call.
  int take() {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && std::strncmp(event->name, "WebKit", 6) == 0) ++count;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  }

 private:
  int fd_;
};

struct Figures {
  std::vector<double> ms;
  double median() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
  }
  double fastest() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  StandIn server;
  ShellProcess running;
  running.start(server.origin() + "/app", server.origin() + "/app?panel=tavon");
  if (!server.wait_report([](const json& r) { return r["page"] == "listener"; })) {
    std::fprintf(stderr, "the running copy did not come up:\n%s", running.stderr_text().c_str());
    return 1;
  }
  EngineStarts engine;
  if (!engine.ok())
    std::fprintf(stderr, "cannot watch %s: engine starts are not counted\n", kEngineHelpers.c_str());
  engine.take();  // the running copy's own, if any are still being opened

  Figures second, bare;
  int engine_starts = 0;
  int engine_starts_bare = 0;
  int failures = 0;
  // One of each first, untimed: both programs' files are in the page cache for every timed run.
  time_run({kProgram.string()});
  time_run(kBareCall);
  engine.take();
  for (int i = 0; i < runs; ++i) {
    engine.take();
    const auto [second_ms, second_status] = time_run({kProgram.string()});
    engine_starts += engine.take();
    const auto [bare_ms, bare_status] = time_run(kBareCall);
    engine_starts_bare += engine.take();
    if (second_status != 0 || bare_status != 0) ++failures;
    second.ms.push_back(second_ms);
    bare.ms.push_back(bare_ms);
  }
  if (running.child->status()) {
    std::fprintf(stderr, "the running copy ended during the runs\n");
    return 1;
  }

  const double ratio = bare.median() > 0 ? second.median() / bare.median() : 0;
  std::printf("runs                      %d (taking turns)\n", runs);
  std::printf("second start (ferroway)   median %7.1f ms   fastest %7.1f ms\n", second.median(),
              second.fastest());
  std::printf("bare gdbus call Activate  median %7.1f ms   fastest %7.1f ms\n", bare.median(),
              bare.fastest());
  std::printf("ratio of the medians      %.2f (target: 2 or less)\n", ratio);
  std::printf("engine processes started while second starts ran: %d (while bare calls ran: %d)%s\n",
              engine_starts, engine_starts_bare, engine.ok() ? "" : " (not watched)");
  if (failures) std::printf("runs that did not end with 0: %d\n", failures);
  return failures ? 1 : 0;
}
