// Start-up of the shell beside three other hosts of the same stand-in page: the time from exec until
// the page's first script reported to the stand-in server (in the shell, the identity script has run
// by then), and the PSS of the host and all its processes once the page has settled. Each run starts
// with a fresh profile; the median of the repetitions is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>

#include "integration/shell/harness.h"

namespace {

using namespace ferroway::testing;

const fs::path kBin = FERROWAY_BIN_DIR;
const fs::path kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const fs::path kChromium = "/usr/bin/chromium";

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

// Seconds since the epoch, as the stand-in server stamps its journal.
double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void StartUp(benchmark::State& state, ArgvFn argv_of, fs::path program) {
  if (!fs::exists(program)) {
    state.SkipWithError((program.string() + " is not installed").c_str());
    for (auto _ : state) {
    }
    return;
  }
  StandIn server;
  static int run = 0;
  for (auto _ : state) {
    TempDir profile;
    const std::string tag = "run=" + std::to_string(++run);
    const std::string url = server.origin() + "/app?" + tag;
    const auto is_ours = [&](const json& r) {
      return r["page"] == "app" && r["href"].is_string() && r["href"].get<std::string>().ends_with(tag);
    };

    const double started = now_seconds();
    const pid_t pid = spawn_group(argv_of(server.origin(), url, profile.path), profile.path);
    std::optional<double> reported;
    eventually([&] {
      for (const auto& e : server.journal()) {
        if (e["kind"] == "report" && is_ours(e["body"])) reported = e["time"].get<double>();
      }
      return reported.has_value();
    });
    if (!reported) {
      end_group(pid);
      state.SkipWithError("the page never reported");
      break;
    }
    state.SetIterationTime(*reported - started);

    // Memory once the page has settled: its frame has loaded, and a moment more.
    server.wait_report([](const json& r) { return r["page"] == "frame"; }, 10s);
    std::this_thread::sleep_for(1s);
    state.counters["pss_MB"] = static_cast<double>(tree_pss_kb(pid)) / 1024.0;
    end_group(pid);
  }
}

void Options(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
      benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(StartUp, ferroway_shell, shell_argv, kBin / "ferroway-dev")->Apply(Options);
BENCHMARK_CAPTURE(StartUp, bare_gtk_webkit, bare_argv, kBin / "startup_bare_host")->Apply(Options);
BENCHMARK_CAPTURE(StartUp, minibrowser, minibrowser_argv, kMiniBrowser)->Apply(Options);
BENCHMARK_CAPTURE(StartUp, chromium_app, chromium_argv, kChromium)->Apply(Options);

}  // namespace

BENCHMARK_MAIN();
