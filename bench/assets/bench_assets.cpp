// The local asset bundle on a synthetic front end shaped like the product's (make_frontend.cpp),
// compiled in by the same build step as the real one.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/bundle_builder.h"
#include "config/assets/asset_bundle.h"
#include "config/assets/serve_local_asset.h"
#include "config/csp.h"

namespace ferroway::bench {
// Times lookup, decoding, serving and building of an embedded asset bundle, and reports how much
// room it takes. A bundle is one compressed blob plus slots, each giving a key, an offset and
// stored size in the blob, and the decoded size. The bare decode benchmarks call Brotli directly
// on the same entry that the serving benchmark requests through serve_local_asset, so their
// figures can be set side by side. The build benchmark makes its own bundle from the front end
// folder; the others share this one and only read it, so they can run filtered or in any order.
const config::AssetBundle& synthetic_asset_bundle();
}

namespace {

using ferroway::bench::synthetic_asset_bundle;
using namespace ferroway;

const std::string kStartUrl = "https://app.balvek.com/app";

// Largest by compressed size, which need not be the largest once decoded. The result refers into
// the bundle's slots, and at least one slot must exist, since the iterator is dereferenced
// unchecked.
const config::AssetEntry& largest_entry() {
  const auto& slots = synthetic_asset_bundle().slots;
  return *std::max_element(slots.begin(), slots.end(),
                           [](const auto& a, const auto& b) { return a.stored_size < b.stored_size; });
}

void BM_KeyLookup(benchmark::State& state) {
  const auto& bundle = synthetic_asset_bundle();
  std::vector<std::string> keys;
  // The keys are copied out before timing starts, so the loop measures lookups and not string
  // building.
  for (const auto& e : bundle.slots) keys.emplace_back(e.key);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(config::find_asset(bundle, keys[i]));
    // Cycles through the keys in slot order: with three keys, i runs 0, 1, 2, 0.
    if (++i == keys.size()) i = 0;
  }
  state.counters["keys"] = double(keys.size());
}
BENCHMARK(BM_KeyLookup);

void BM_KeyLookupMiss(benchmark::State& state) {
  const auto& bundle = synthetic_asset_bundle();
  // Shaped like a real script key, but the generated scripts are named chunk-N.js, so it matches
  // none of them.
  const std::string key = "/assets/does-not-exist-0123456789.js";
  for (auto _ : state) benchmark::DoNotOptimize(config::find_asset(bundle, key));
}
BENCHMARK(BM_KeyLookupMiss);

// The floor for serving the largest entry: the decoder alone, into a buffer made once.
void BM_BareDecodeLargest(benchmark::State& state) {
  const auto& bundle = synthetic_asset_bundle();
  const auto& e = largest_entry();
  std::string out(e.size, '\0');
  for (auto _ : state) {
    // Brotli takes the buffer's capacity in size and overwrites it with the decoded length, so it
    // is set again for each decode.
    std::size_t size = out.size();
    BrotliDecoderDecompress(e.stored_size,
                            reinterpret_cast<const std::uint8_t*>(bundle.blob.data() + e.offset), &size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["stored_bytes"] = e.stored_size;
  state.counters["bytes"] = e.size;
  // Throughput counts decoded bytes, not the compressed bytes read.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * e.size);
}
BENCHMARK(BM_BareDecodeLargest)->Unit(benchmark::kMillisecond);

// The same with a fresh output buffer per decode, as any decode that hands its bytes on must make.
void BM_BareDecodeLargestFreshBuffer(benchmark::State& state) {
  const auto& bundle = synthetic_asset_bundle();
  const auto& e = largest_entry();
  for (auto _ : state) {
    // Allocating and zero-filling the buffer falls inside the timed loop, which is the difference
    // from the previous benchmark.
    std::string out(e.size, '\0');
    std::size_t size = out.size();
    BrotliDecoderDecompress(e.stored_size,
                            reinterpret_cast<const std::uint8_t*>(bundle.blob.data() + e.offset), &size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * e.size);
}
BENCHMARK(BM_BareDecodeLargestFreshBuffer)->Unit(benchmark::kMillisecond);

void BM_ServeLargest(benchmark::State& state) {
  const auto& e = largest_entry();
  const std::string url = "fwlocal://localhost" + std::string(e.key) + "?v=1";
  // Built once outside the loop, so making the policy text is not timed.
  const std::string csp = config::content_security_policy();
  for (auto _ : state) {
    auto response = config::serve_local_asset(synthetic_asset_bundle(), url, kStartUrl, csp);
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * e.size);
}
BENCHMARK(BM_ServeLargest)->Unit(benchmark::kMillisecond);

void BM_ServeRootDocument(benchmark::State& state) {
  const std::string csp = config::content_security_policy();
  std::size_t size = 0;
  for (auto _ : state) {
    auto response =
        config::serve_local_asset(synthetic_asset_bundle(), "fwlocal://localhost/", kStartUrl, csp);
    size = response.body.size();
    benchmark::DoNotOptimize(response.body.data());
  }
  state.counters["body_bytes"] = double(size);
}
BENCHMARK(BM_ServeRootDocument)->Unit(benchmark::kMicrosecond);

// The build step on the synthetic front end, from reading the folder to the finished tables.
void BM_Codegen(benchmark::State& state) {
  const int quality = int(state.range(0));
  std::size_t blob = 0;
  for (auto _ : state) {
    // build_bundle consumes the file list, so each iteration reads the folder again.
    auto files = codegen::read_front_end(FERROWAY_BENCH_FRONTEND);
    auto built = codegen::build_bundle(std::move(*files), quality);
    blob = built->blob.size();
  }
  state.counters["blob_bytes"] = double(blob);
}
BENCHMARK(BM_Codegen)->Arg(9)->Arg(11)->Iterations(1)->Unit(benchmark::kSecond);

// What the bundle adds to the program: the compressed bytes plus the tables that find them.
void BM_BundleFootprint(benchmark::State& state) {
  const auto& b = synthetic_asset_bundle();
  for (auto _ : state) benchmark::DoNotOptimize(&b);
  std::size_t keys = 0, distinct = 0;
  std::vector<std::uint64_t> offsets;
  for (const auto& e : b.slots) {
    keys += e.key.size();
    offsets.push_back(e.offset);
  }
  std::sort(offsets.begin(), offsets.end());
  // unique drops only adjacent repeats, hence the sort: offsets 0, 40, 0, 90 sort to 0, 0, 40, 90
  // and count as 3. Entries sharing one stored copy thus count once.
  distinct = std::size_t(std::unique(offsets.begin(), offsets.end()) - offsets.begin());
  std::size_t hashes = 0;
  for (auto h : b.script_hashes) hashes += h.size();
  state.counters["entries"] = double(b.slots.size());
  state.counters["distinct"] = double(distinct);
  state.counters["blob_bytes"] = double(b.blob.size());
  state.counters["table_bytes"] =
      double(b.slots.size() * sizeof(config::AssetEntry) + keys + b.displacements.size() * 4 + hashes);
  state.counters["largest_stored"] = double(largest_entry().stored_size);
}
BENCHMARK(BM_BundleFootprint)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
