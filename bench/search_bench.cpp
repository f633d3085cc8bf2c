// The reference server's catalogue search in process, on the demo catalogue (12,000 items):
// building the index at start, the first search for a text (from the index itself), and a
// search asked again (paging, the same pause twice). Goal: a first search answers within 5 ms
// even when every item matches.

#include "Catalogue.h"
#include "SearchIndex.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

const Catalogue& catalogue() {
    static const std::shared_ptr<const Catalogue> loaded = [] {
        auto c = Catalogue::load(QUILLORAS_DEMO_CATALOGUE_DIR, true);
        if (!c) {
            std::fprintf(stderr, "search_bench: %s\n", c.error().c_str());
            std::exit(1);
        }
        return *c;
    }();
    return *loaded;
}

SearchIndex& index() {
    static const std::unique_ptr<SearchIndex> built = [] {
        auto i = SearchIndex::build(catalogue());
        if (!i) {
            std::fprintf(stderr, "search_bench: %s\n", i.error().c_str());
            std::exit(1);
        }
        return std::move(i).value();
    }();
    return *built;
}

// The most words a search text holds, each beginning words of nearly every item (what a
// hostile client may send on every request).
const char* const kManyWords =
    "s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t s t "
    "s t s t";

// Every item matches "scale" (the generated titles); "scale tone 1" every tone (a word of the
// category name "10,000 tones" begins with 1), three words merged; "morning" three items; "zoe"
// one, by folding its accent; then the many words.
const char* const kQueries[] = {"scale", "scale tone 1", "morning", "zoe", kManyWords};

void BM_SearchIndex_Build(benchmark::State& state) {
    for (auto _ : state) {
        auto built = SearchIndex::build(catalogue());
        benchmark::DoNotOptimize(built);
    }
    state.counters["items"] = static_cast<double>(index().size());
}
BENCHMARK(BM_SearchIndex_Build)->Unit(benchmark::kMillisecond);

void BM_SearchIndex_FirstLookUp(benchmark::State& state) {
    const char* query = kQueries[state.range(0)];
    std::size_t found = 0;
    for (auto _ : state) {
        auto hits = index().lookUp(query);
        found = hits->size();
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(query);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchIndex_FirstLookUp)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_SearchIndex_AskedAgain(benchmark::State& state) {
    index().search("scale");
    for (auto _ : state) {
        auto hits = index().search("scale");
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_SearchIndex_AskedAgain);

} // namespace

BENCHMARK_MAIN();
