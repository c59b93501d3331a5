// Verification of a 100 MB update package beside the minisign tool verifying the same file in the
// same run. Goal: the shell's verification at least as fast as `minisign -V`, e.g.
// `updater_verify_bench --benchmark_repetitions=5`. The shell verifies the package in memory, as the
// download holds it; the tool reads it from the (cached) file. On a loaded machine compare CPU times.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "integration/updater/verify/minisign_verify.h"
#include "unit/updater_install/test_tools.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPackageBytes = 100u * 1024 * 1024;

using ferroway::test::run_tool;

std::string read_file(const fs::path& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// A package of pseudo-random bytes, a key pair and signatures in both forms, made once.
struct Fixture {
  fs::path dir;
  std::string package;
  std::string key_b64, hashed_b64, legacy_b64;

  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "ferroway-verify-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    package.resize(kPackageBytes);
    std::uint64_t x = 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i < package.size(); ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      package[i] = static_cast<char>(x);
    }
    std::ofstream(dir / "package.bin", std::ios::binary) << package;
    bool made =
        run_tool({"minisign", "-G", "-W", "-p", "key.pub", "-s", "key.sec"}, dir) == 0 &&
        run_tool({"minisign", "-S", "-s", "key.sec", "-m", "package.bin", "-x", "hashed.sig"}, dir) == 0 &&
        run_tool({"minisign", "-S", "-l", "-s", "key.sec", "-m", "package.bin", "-x", "legacy.sig"}, dir) ==
            0;
    if (!made) std::fprintf(stderr, "minisign could not make the fixture\n");
    key_b64 = ferroway::base64::encode(read_file(dir / "key.pub"));
    hashed_b64 = ferroway::base64::encode(read_file(dir / "hashed.sig"));
    legacy_b64 = ferroway::base64::encode(read_file(dir / "legacy.sig"));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void verify_in_memory(benchmark::State& state, bool prehashed) {
  auto& f = fixture();
  const auto& sig = prehashed ? f.hashed_b64 : f.legacy_b64;
  for (auto _ : state) {
    auto result = ferroway::integration::updater::verify_signature(f.package, sig, f.key_b64);
    if (!result.ok()) state.SkipWithError(result.error().message.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

void BM_ShellVerifyHashed(benchmark::State& state) {
  verify_in_memory(state, true);
}
void BM_ShellVerifyLegacy(benchmark::State& state) {
  verify_in_memory(state, false);
}

// The tool, as a child process per verification (its start is part of what it costs). Its CPU time is
// the child's, reported as "child_cpu_ms" per verification: on a loaded machine compare CPU times.
void BM_MinisignToolVerifyHashed(benchmark::State& state) {
  auto& f = fixture();
  double cpu_seconds = 0;
  for (auto _ : state) {
    if (run_tool({"minisign", "-V", "-q", "-p", "key.pub", "-m", "package.bin", "-x", "hashed.sig"}, f.dir,
                 &cpu_seconds) != 0) {
      state.SkipWithError("minisign -V failed");
    }
  }
  state.counters["child_cpu_ms"] = 1000 * cpu_seconds / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

BENCHMARK(BM_ShellVerifyHashed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinisignToolVerifyHashed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShellVerifyLegacy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
