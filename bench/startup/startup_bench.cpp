// Start-up of the shell beside three other hosts of the same stand-in page: the time from exec until
// the page's first script reported to the stand-in server (in the shell, the identity script has run
// by then), and the PSS of the host and all its processes once the page has settled. Each run starts
// with a fresh profile; the median of the repetitions is the figure, and each host's median is set
// beside the bare host's (x_bare, pss_x_bare). The bare host runs twice: as it is, and with web
// content in the engine's sandbox, which the shell keeps on and which costs time and memory of its own.
//
// The breakdown, in ms from exec: window_ms (the host's first top-level window is mapped), request_ms
// (the server sees the page's request), page_start_ms (the page's first script runs: in the shell the
// identity script ran just before it), loaded_ms (the page's load event).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>

#include "integration/shell/harness.h"

namespace {

using namespace ferroway::testing;

const fs::path kBin = FERROWAY_BIN_DIR;
const fs::path kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const fs::path kChromium = "/usr/bin/chromium";
const std::string kBareHost = "/bare_gtk_webkit/";  // as it stands in the benchmark names

using ArgvFn = std::vector<std::string> (*)(const std::string& origin, const std::string& url,
                                            const fs::path& profile);

std::vector<std::string> shell_argv(const std::string& origin, const std::string& url, const fs::path&) {
  return {(kBin / "ferroway-dev").string(),
          "shell",
          "localhost",
          url,
          origin + "/app?panel=tavon",
          certificate().string()};
}
std::vector<std::string> bare_argv(const std::string&, const std::string& url, const fs::path&) {
  return {(kBin / "startup_bare_host").string(), url, certificate().string()};
}
std::vector<std::string> bare_sandbox_argv(const std::string&, const std::string& url, const fs::path&) {
  return {(kBin / "startup_bare_host").string(), url, certificate().string(), "sandbox"};
}
std::vector<std::string> minibrowser_argv(const std::string&, const std::string& url, const fs::path&) {
  return {kMiniBrowser.string(), "--ignore-tls-errors", url};
}
std::vector<std::string> chromium_argv(const std::string&, const std::string& url, const fs::path& profile) {
  std::vector<std::string> argv = {kChromium.string(),
                                   "--app=" + url,
                                   "--user-data-dir=" + (profile / "chromium").string(),
                                   "--window-size=1280,832",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--password-store=basic",
                                   "--ignore-certificate-errors"};
  if (getuid() == 0) argv.push_back("--no-sandbox");  // Chromium refuses to start as root otherwise
  return argv;
}

// Starts argv in a process group of its own, so the host and every process it starts can be ended.
pid_t spawn_group(const std::vector<std::string>& argv, const fs::path& profile) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    setenv("HOME", profile.c_str(), 1);
    setenv("XDG_DATA_HOME", (profile / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (profile / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (profile / "config").c_str(), 1);
    // A user's desktop has a language, and its dictionary installed (scripts/setup installs en_US):
    // the shell's spell-checker loads it, as it would there.
    setenv("LANG", "C.UTF-8", 1);
    setenv("LANGUAGE", "en_US", 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

void end_group(pid_t pid) {
  kill(-pid, SIGTERM);
  int status = 0;
  if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5s)) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  kill(-pid, SIGKILL);  // helpers that outlived their parent
}

// PSS in kB of root and all its descendants.
long tree_pss_kb(pid_t root) {
  std::vector<pid_t> tree = descendants(root);
  tree.push_back(root);
  long total = 0;
  for (const pid_t pid : tree) {
    std::istringstream rollup(read_file(fs::path("/proc") / std::to_string(pid) / "smaps_rollup"));
    for (std::string line; std::getline(rollup, line);) {
      if (line.starts_with("Pss:")) total += std::atol(line.c_str() + 4);
    }
  }
  return total;
}

// Seconds since the epoch, as the stand-in server stamps its journal and the page's clock reads.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Stamps every top-level window mapped on the display with the moment the server told us, and the
// process that says it owns it. A thread of its own waits on the connection, so a stamp is not late
// by a polling interval.
class MapWatch {
 public:
  MapWatch() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    thread_ = std::thread([this] { watch(); });
  }
  ~MapWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }

  // The first mapping by one of pids at or after since.
  std::optional<double> first_by(const std::vector<pid_t>& pids, double since) {
    std::lock_guard lock(mutex_);
    for (const auto& [pid, at] : maps_) {
      if (at >= since && std::find(pids.begin(), pids.end(), pid) != pids.end()) return at;
    }
    return std::nullopt;
  }

 private:
  void watch() {
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    while (!stop_) {
      if (!XPending(display_)) {
        poll(&fd, 1, 50);
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      const double at = now_seconds();
      if (event.type != MapNotify || event.xmap.override_redirect) continue;
      const pid_t pid = owner(event.xmap.window);
      std::lock_guard lock(mutex_);
      maps_.emplace_back(pid, at);
    }
  }

  pid_t owner(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &left, &data) == Success &&
        data && count == 1 && format == 32) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }

  Display* display_;
  Atom pid_atom_ = None;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::pair<pid_t, double>> maps_;
};

void set_ms(benchmark::State& state, const char* name, std::optional<double> at, double started) {
  if (at) state.counters[name] = (*at - started) * 1000.0;
}

void StartUp(benchmark::State& state, ArgvFn argv_of, fs::path program) {
  if (!fs::exists(program)) {
    state.SkipWithError((program.string() + " is not installed").c_str());
    for (auto _ : state) {
    }
    return;
  }
  StandIn server;
  MapWatch maps;
  static int run = 0;
  for (auto _ : state) {
    TempDir profile;
    const std::string tag = "run=" + std::to_string(++run);
    const std::string url = server.origin() + "/app?timing&" + tag;
    const auto is_ours = [&](const json& r, const char* page) {
      return r["page"] == page && r["href"].is_string() && r["href"].get<std::string>().ends_with(tag);
    };

    const double started = now_seconds();
    const pid_t pid = spawn_group(argv_of(server.origin(), url, profile.path), profile.path);
    std::optional<double> reported;
    std::optional<double> requested;
    eventually([&] {
      for (const auto& e : server.journal()) {
        if (!requested && e["kind"] == "request" && e["method"] == "GET" &&
            e["path"].get<std::string>().ends_with(tag))
          requested = e["time"].get<double>();
        if (e["kind"] == "report" && is_ours(e["body"], "app")) reported = e["time"].get<double>();
      }
      return reported.has_value();
    });
    if (!reported) {
      end_group(pid);
      state.SkipWithError("the page never reported");
      break;
    }
    state.SetIterationTime(*reported - started);

    // The page's own marks come once it has loaded (its frame included); memory a moment after.
    const auto timing = server.wait_report([&](const json& r) { return is_ours(r, "timing"); }, 10s);
    std::this_thread::sleep_for(1s);
    std::vector<pid_t> tree = descendants(pid);
    tree.push_back(pid);
    state.counters["pss_MB"] = static_cast<double>(tree_pss_kb(pid)) / 1024.0;
    set_ms(state, "window_ms", maps.first_by(tree, started), started);
    set_ms(state, "request_ms", requested, started);
    if (timing) {
      set_ms(state, "page_start_ms", (*timing)["started"].get<double>() / 1000.0, started);
      set_ms(state, "loaded_ms", (*timing)["loaded"].get<double>() / 1000.0, started);
    }
    end_group(pid);
  }
}

void Options(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(
      benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(StartUp, ferroway_shell, shell_argv, kBin / "ferroway-dev")->Apply(Options);
BENCHMARK_CAPTURE(StartUp, bare_gtk_webkit, bare_argv, kBin / "startup_bare_host")->Apply(Options);
BENCHMARK_CAPTURE(StartUp, bare_gtk_webkit_sandbox, bare_sandbox_argv, kBin / "startup_bare_host")
    ->Apply(Options);
BENCHMARK_CAPTURE(StartUp, minibrowser, minibrowser_argv, kMiniBrowser)->Apply(Options);
BENCHMARK_CAPTURE(StartUp, chromium_app, chromium_argv, kChromium)->Apply(Options);

// Holds every host's results until all have run (interleaved runs finish in any order), then sets
// each median beside the bare host's: x_bare for the time to the report, pss_x_bare for memory.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override { held_.push_back(runs); }
  void Finalize() override {
    const Run* bare = nullptr;
    for (const auto& runs : held_) {
      for (const auto& r : runs) {
        if (is_median(r) && r.benchmark_name().find(kBareHost) != std::string::npos) bare = &r;
      }
    }
    for (auto& runs : held_) {
      for (auto& r : runs) {
        if (!bare || !is_median(r) || bare->GetAdjustedRealTime() <= 0) continue;
        r.counters["x_bare"] = r.GetAdjustedRealTime() / bare->GetAdjustedRealTime();
        const auto pss = r.counters.find("pss_MB");
        const auto bare_pss = bare->counters.find("pss_MB");
        if (pss != r.counters.end() && bare_pss != bare->counters.end() && bare_pss->second.value > 0)
          r.counters["pss_x_bare"] = pss->second.value / bare_pss->second.value;
      }
    }
    for (const auto& runs : held_) ConsoleReporter::ReportRuns(runs);
    ConsoleReporter::Finalize();
  }

 private:
  static bool is_median(const Run& r) {
    return r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
  }
  std::vector<std::vector<Run>> held_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(isatty(1) ? RatioReporter::OO_Color : RatioReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
