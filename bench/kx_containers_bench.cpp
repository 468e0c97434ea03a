// Costs of the base library's containers: appending to arrays (must stay amortised constant per
// element, also past the 4,096-slot growth cap) and filling and emptying integer hash tables
// (deleted entries are reused, so repeated rounds must not get slower).
#include <benchmark/benchmark.h>

#include "base/kx_cstring.h"
#include "base/kx_hashint.h"
#include "base/kx_strarray.h"

namespace {

void BM_AppendValues(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        KX_dynarray_ptr arr(KX_dynarray_make(sizeof(int32_t), 0));
        for (int32_t i = 0; i < count; ++i) KX_dynarray_add(arr.get(), &i);
        benchmark::DoNotOptimize(KX_dynarray_item_get(arr.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendValues)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_AppendStrings(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    const KX_string text = KX_string::from("a line of text");
    for (auto _ : state) {
        KX_strarray_ptr arr(KX_strarray_make(0));
        for (int32_t i = 0; i < count; ++i) KX_dynarray_add(arr.get(), text);
        benchmark::DoNotOptimize(KX_strarray_item_get_cstr(arr.get(), 0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendStrings)->Arg(1 << 10)->Arg(64 << 10);

// One pool for all rounds: filling and emptying the same table again and again.
void BM_HashintFillAndEmpty(benchmark::State& state) {
    const auto keys = static_cast<int32_t>(state.range(0));
    KX_pool pool;
    KX_hashint* table = KX_hashint_make(&pool);
    int value = 0;
    for (auto _ : state) {
        for (int32_t k = 0; k < keys; ++k) KX_hashint_set(table, k * 7919, &value);
        for (int32_t k = 0; k < keys; ++k) benchmark::DoNotOptimize(KX_hashint_get(table, k * 7919));
        for (int32_t k = 0; k < keys; ++k) KX_hashint_set(table, k * 7919, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashintFillAndEmpty)->Arg(16)->Arg(1 << 10)->Arg(64 << 10);

}  // namespace
BENCHMARK_MAIN();
