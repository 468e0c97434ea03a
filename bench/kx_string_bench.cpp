// KX_string costs: appending byte by byte (must stay linear) and sharing copies.
#include <benchmark/benchmark.h>

#include "base/kx_string.h"

namespace {

// Builds a string of state.range(0) bytes one byte at a time. Flat time per byte across the sizes
// shows that growth is amortised constant time.
void BM_AppendByteByByte(benchmark::State& state) {
    const auto bytes = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        KX_string s;
        for (uint32_t i = 0; i < bytes; ++i) KX_string_append_char(&s, 'x', 1);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Seconds per appended byte (shown with an SI prefix: "2.1n" is 2.1 ns).
    state.counters["time_per_byte"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendByteByByte)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

// Storing a shared value into a variable: one reference taken, one released.
void BM_CopyShares(benchmark::State& state) {
    const KX_string source = KX_string_from_cstr("a value that is shared, never copied");
    KX_string a;
    KX_string b;
    for (auto _ : state) {
        KX_string_copy(&a, source);
        KX_string_copy(&b, a);
        benchmark::DoNotOptimize(b.block());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CopyShares);

void BM_MakeCopy(benchmark::State& state) {
    const KX_string source = KX_string_from_cstr("a value that is shared, never copied");
    for (auto _ : state) {
        KX_string copy = KX_string_make_copy(source);
        benchmark::DoNotOptimize(copy.block());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeCopy);

}  // namespace

BENCHMARK_MAIN();
