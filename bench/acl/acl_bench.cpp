// Cost of the permission check per page call, on the built-in table.
#include <benchmark/benchmark.h>

#include "config/permissions/check.h"

namespace {

using ferroway::config::builtin_permission_table;
using ferroway::config::check_command;
using ferroway::config::page_origin;

constexpr std::string_view kLocalPage = "fwlocal://localhost/index.html";
constexpr std::string_view kRemotePage = "https://app.balvek.com/app/projects?tab=open";

// A local page in the main window calls a granted command; the URL is parsed on every call.
void BM_GrantedFromUrl(benchmark::State& state) {
  const auto& table = builtin_permission_table();
  for (auto _ : state) {
    auto r = check_command(table, "plugin:window|show", "main", "main", kLocalPage);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GrantedFromUrl);

// The same with the page's origin worked out once, as a caller that caches it per document would.
void BM_GrantedFromOrigin(benchmark::State& state) {
  const auto& table = builtin_permission_table();
  const auto origin = page_origin(kLocalPage);
  for (auto _ : state) {
    auto r = check_command(table, "plugin:window|show", "main", "main", origin);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_GrantedFromOrigin);

// The remote web application calls a command the table lists (refused for its origin).
void BM_RefusedRemote(benchmark::State& state) {
  const auto& table = builtin_permission_table();
  for (auto _ : state) {
    auto r = check_command(table, "plugin:notification|notify", "main", "main", kRemotePage);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedRemote);

// A command the table does not list at all.
void BM_RefusedUnlisted(benchmark::State& state) {
  const auto& table = builtin_permission_table();
  for (auto _ : state) {
    auto r = check_command(table, "plugin:updater|check", "main", "main", kLocalPage);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_RefusedUnlisted);

}  // namespace

BENCHMARK_MAIN();
