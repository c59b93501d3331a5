// The updater against a loopback update server (the tests' update_server.py), each beside libcurl
// doing the same transfer bare in the same run:
//  - Check: one check end to end (settings to the page's summary text) against a fresh plain libcurl
//    GET of the same manifest; 200 rounds each, interleaved, p50 and p90 as counters in microseconds.
//  - Download: a 100 MB package with its progress messages against a bare libcurl GET that only
//    counts the bytes; throughput in MB/s, and the process's peak resident memory grown by the download.
// Run: build/bin/updater_bench

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "framework/bridge/resource_table.h"
#include "integration/updater/check_command.h"
#include "integration/updater/download.h"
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

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_DownloadBesideCurl(benchmark::State& state) {
  ferroway::testing::clear_proxy_environment();
  constexpr size_t kSize = 100'000'000;
  {
    // Written in pieces: a 100 MB string here would raise the peak the measurement starts from.
    std::ofstream file(server().root() / "package.bin", std::ios::binary);
    const std::string piece(1 << 20, 'p');
    for (size_t written = 0; written < kSize; written += piece.size())
      file.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), kSize - written)));
  }
  UpdateOffer offer;
  offer.download_url = server().url("/file/package.bin");
  offer.request.transport.insecure_transport = true;  // the server speaks plain http
  for (auto _ : state) {
    std::vector<double> ours, curl;
    long grown_kb = 0;
    for (int round = 0; round < 3; ++round) {
      auto start = Clock::now();
      if (curl_fetch(offer.download_url) != kSize) state.SkipWithError("curl fetched a short body");
      curl.push_back(micros_since(start));

      const long before = peak_rss_kb();
      size_t messages = 0;
      start = Clock::now();
      auto package = download_package(offer, {}, [&](const std::string&) { ++messages; });
      ours.push_back(micros_since(start));
      if (!package || package->size() != kSize) state.SkipWithError("the download failed");
      grown_kb = std::max(grown_kb, peak_rss_kb() - before);
      state.counters["progress_messages"] = static_cast<double>(messages);
    }
    const auto mb_per_s = [&](double us) { return static_cast<double>(kSize) / us; };
    state.counters["download_MBps"] = mb_per_s(percentile(ours, 0.5));
    state.counters["curl_MBps"] = mb_per_s(percentile(curl, 0.5));
    state.counters["throughput_ratio"] = percentile(curl, 0.5) / percentile(ours, 0.5);
    state.counters["peak_growth_per_package"] =
        static_cast<double>(grown_kb) * 1024.0 / static_cast<double>(kSize);
  }
}
BENCHMARK(BM_DownloadBesideCurl)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
