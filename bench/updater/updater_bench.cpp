// The updater against a loopback update server (the tests' update_server.py), each beside libcurl
// doing the same transfer bare in the same run:
//  - Check: one check end to end (settings to the page's summary text) against a fresh plain libcurl
//    GET of the same manifest; 200 rounds each, interleaved, p50 and p90 as counters in microseconds.
//  - Download: packages of 10 and 100 MB, each round fetched three ways in a rotating order: a bare
//    libcurl GET that only counts the bytes, a bare libcurl GET that holds them in a buffer reserved at
//    the announced length (the floor for a package kept in memory), and the shell's download with its
//    progress messages sent on a page channel. Median throughput in MB/s, the shell's throughput ratio
//    to each floor (median over the rounds), the downloading thread's CPU time against the in-memory
//    floor's (steady on a busy machine), and the peak resident memory each held package adds.
//  - Progress message: what one "Progress" message costs the downloading thread.
// Run: build/bin/updater_bench

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "base/huge_pages.h"
#include "framework/bridge/channel.h"
#include "framework/bridge/page_link.h"
#include "framework/bridge/resource_table.h"
#include "integration/updater/check_command.h"
#include "integration/updater/download.h"
#include "integration/updater/download_command.h"
#include "integration/updater/update_server.h"

namespace {

using namespace ferroway;
using namespace ferroway::integration::updater;
using Clock = std::chrono::steady_clock;

ferroway::testing::UpdateServer& server() {
  static ferroway::testing::UpdateServer instance;
  return instance;
}

size_t count_bytes(char*, size_t size, size_t count, void* user) {
  *static_cast<size_t*>(user) += size * count;
  return size * count;
}

// A bare libcurl GET with a new handle, as the check makes a new client per request.
size_t curl_fetch(const std::string& url) {
  size_t bytes = 0;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &count_bytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 64L * 1024);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return bytes;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// CPU time (user and system) of the calling thread, in microseconds.
double thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_CheckBesideCurl(benchmark::State& state) {
  ferroway::testing::clear_proxy_environment();
  server().put("manifest.json",
               R"({"version":"0.2.0","notes":"n","pub_date":"2024-03-01T10:00:00Z","platforms":{)"
               R"("windows-x86_64-msi":{"url":"https://d.example/p.msi","signature":"c2ln"}}})");
  const nlohmann::json section = {
      {"endpoints", {server().url("/m/manifest.json/{{target}}/{{current_version}}")}},
      {"pubkey", "k"},
      {"dangerousInsecureTransportProtocol", true}};
  ProgramInfo program{*parse_semver("0.1.0"), "Ferroway", PackagingKind::msi, {}};
  const std::string curl_url = server().url("/m/manifest.json/windows/0.1.0");
  for (auto _ : state) {
    std::vector<double> ours, curl;
    for (int i = 0; i < 200; ++i) {
      framework::ResourceTable resources;
      auto start = Clock::now();
      const auto settings = read_update_settings(section);
      auto summary = check_and_keep(*settings, program, nlohmann::json::object(), resources);
      ours.push_back(micros_since(start));
      if (!summary || !*summary) state.SkipWithError("the check failed");
      start = Clock::now();
      if (curl_fetch(curl_url) == 0) state.SkipWithError("curl fetched nothing");
      curl.push_back(micros_since(start));
    }
    state.counters["check_p50_us"] = percentile(ours, 0.5);
    state.counters["check_p90_us"] = percentile(ours, 0.9);
    state.counters["curl_p50_us"] = percentile(curl, 0.5);
    state.counters["curl_p90_us"] = percentile(curl, 0.9);
    state.counters["ratio_p50"] = percentile(ours, 0.5) / percentile(curl, 0.5);
  }
}
BENCHMARK(BM_CheckBesideCurl)->Iterations(1)->Unit(benchmark::kMillisecond);

// The process's peak resident memory, in KiB; reset_peak() starts a new peak from what is resident now.
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The floor for holding a package in memory: libcurl appending into a buffer reserved at the
// announced length (with the same huge-page advice the shell gives its buffer).
size_t reserve_announced(char* data, size_t size, size_t count, void* user) {
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "content-length:";
  if (line.size() > kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
    auto& bytes = *static_cast<std::string*>(user);
    bytes.reserve(std::strtoull(line.data() + kName.size(), nullptr, 10));
    prefer_huge_pages(bytes.data(), bytes.capacity());
  }
  return size * count;
}

size_t hold_bytes(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The held bytes are handed back, so that freeing them falls outside the timing, as for the shell.
std::string curl_hold(const std::string& url) {
  std::string bytes;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &reserve_announced);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &bytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &hold_bytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 64L * 1024);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return bytes;
}

// The page's end of a progress channel: counts what the shell hands over for the page.
class CountingHost final : public framework::bridge::BridgeHost {
 public:
  void send_to_page(const framework::bridge::PageAddress&, std::string message) override {
    ++messages;
    bytes += message.size();
  }
  std::vector<std::string> window_labels() override { return {}; }
  std::optional<framework::bridge::WindowState> window_state(const std::string&) override { return {}; }
  std::vector<framework::bridge::MonitorInfo> monitors() override { return {}; }
  std::optional<framework::bridge::Point> cursor_position() override { return {}; }
  Result<void> set_visible(const std::string&, bool) override { return {}; }
  Result<void> focus(const std::string&) override { return {}; }
  Result<void> toggle_maximize(const std::string&) override { return {}; }
  Result<void> toggle_devtools(const std::string&) override { return {}; }

  size_t messages = 0;
  size_t bytes = 0;
};

// One package size, fetched three ways per round in a rotating order: bytes only, held in memory
// (the floor), and by the shell with its progress messages going out on a page channel.
void BM_DownloadBesideCurl(benchmark::State& state) {
  ferroway::testing::clear_proxy_environment();
  const auto size = static_cast<size_t>(state.range(0));
  const std::string name = "package-" + std::to_string(size) + ".bin";
  {
    // Written in pieces: a whole package in a string here would raise the peak memory.
    std::ofstream file(server().root() / name, std::ios::binary);
    const std::string piece(1 << 20, 'p');
    for (size_t written = 0; written < size; written += piece.size())
      file.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - written)));
  }
  UpdateOffer offer;
  offer.download_url = server().url("/file/" + name);
  offer.request.transport.insecure_transport = true;  // the server speaks plain http
  auto host = std::make_shared<CountingHost>();
  auto page =
      std::make_shared<framework::bridge::PageLink>(framework::bridge::PageAddress{"main", "main", 1}, host);
  const ProgressFn progress = channel_progress(framework::Channel(1, page));
  const std::atomic<bool> stop{false};  // as the service's stop flag: the transfer watches it

  for (auto _ : state) {
    std::vector<double> bytes_only, in_memory, shell;
    std::vector<double> in_memory_cpu, shell_cpu;
    long floor_grown_kb = 0;
    long shell_grown_kb = 0;
    const int rounds = size >= 50'000'000 ? 9 : 41;
    for (int round = 0; round < rounds; ++round) {
      for (int step = 0; step < 3; ++step) {
        const int which = (round + step) % 3;
        if (which == 0) {
          const auto start = Clock::now();
          if (curl_fetch(offer.download_url) != size) state.SkipWithError("curl fetched a short body");
          bytes_only.push_back(micros_since(start));
        } else if (which == 1) {
          reset_peak();
          const long before = peak_rss_kb();
          const double cpu = thread_cpu_us();
          const auto start = Clock::now();
          const std::string held = curl_hold(offer.download_url);
          in_memory.push_back(micros_since(start));
          in_memory_cpu.push_back(thread_cpu_us() - cpu);
          if (held.size() != size) state.SkipWithError("curl held a short body");
          floor_grown_kb = std::max(floor_grown_kb, peak_rss_kb() - before);
        } else {
          reset_peak();
          const long before = peak_rss_kb();
          host->messages = 0;
          const double cpu = thread_cpu_us();
          const auto start = Clock::now();
          auto package = download_package(offer, {}, progress, kMaxPackageBytes, &stop);
          shell.push_back(micros_since(start));
          shell_cpu.push_back(thread_cpu_us() - cpu);
          if (!package || package->size() != size) state.SkipWithError("the download failed");
          shell_grown_kb = std::max(shell_grown_kb, peak_rss_kb() - before);
          state.counters["progress_messages"] = static_cast<double>(host->messages);
        }
      }
    }
    const auto mb_per_s = [&](const std::vector<double>& us) {
      return static_cast<double>(size) / percentile(us, 0.5);
    };
    state.counters["bytes_only_MBps"] = mb_per_s(bytes_only);
    state.counters["in_memory_MBps"] = mb_per_s(in_memory);
    state.counters["download_MBps"] = mb_per_s(shell);
    // Each round's three transfers ran back to back, so their ratio sees the same load on the machine:
    // the median of those is steadier than a ratio of medians taken over the whole run.
    const auto round_ratio = [&](const std::vector<double>& floor_us) {
      std::vector<double> ratios;
      for (size_t i = 0; i < shell.size(); ++i) ratios.push_back(floor_us[i] / shell[i]);
      return percentile(ratios, 0.5);
    };
    state.counters["ratio_to_in_memory"] = round_ratio(in_memory);
    state.counters["ratio_to_bytes_only"] = round_ratio(bytes_only);
    // The downloading thread's own work, which the load on a shared machine disturbs far less.
    state.counters["cpu_ratio_to_in_memory"] = percentile(in_memory_cpu, 0.5) / percentile(shell_cpu, 0.5);
    state.counters["peak_growth_per_package"] =
        static_cast<double>(shell_grown_kb) * 1024.0 / static_cast<double>(size);
    state.counters["floor_peak_growth_per_package"] =
        static_cast<double>(floor_grown_kb) * 1024.0 / static_cast<double>(size);
  }
}
BENCHMARK(BM_DownloadBesideCurl)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The work one "Progress" message costs the downloading thread: from the message's text to the page
// host, through the page channel.
void BM_ProgressMessage(benchmark::State& state) {
  auto host = std::make_shared<CountingHost>();
  auto page =
      std::make_shared<framework::bridge::PageLink>(framework::bridge::PageAddress{"main", "main", 1}, host);
  const ProgressFn progress = channel_progress(framework::Channel(1, page));
  const std::string message = R"({"event":"Progress","data":{"chunkLength":16384}})";
  for (auto _ : state) progress(message);
  if (host->messages != static_cast<size_t>(state.iterations()))
    state.SkipWithError("a message went missing");
}
BENCHMARK(BM_ProgressMessage);

}  // namespace

BENCHMARK_MAIN();
