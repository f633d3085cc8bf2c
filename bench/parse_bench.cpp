// Throughput of reading category pages, set beside a bare memchr scan for the separator over
// the same bytes (the floor any reader of this format pays). Run a release build:
//   parse_bench --benchmark_counters_tabular=true

#include "ResponseWriter.h"
#include "SubMenuItemResponse.h"

#include "Log.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// A tone page: 10,000 entries of type, reference and title.
const std::string& tonePage() {
    static const std::string bytes = [] {
        ResponseWriter w;
        w.integer(0).integer(3).integer(1200).string("Top tones");
        for (int i = 0; i < 4; ++i)
            w.integer(i);
        w.integer(10000);
        for (int i = 0; i < 10000; ++i)
            w.integer(1 + i % 3)
                .string("tone-" + std::to_string(100000 + i))
                .string("Ringtone number " + std::to_string(i));
        return std::move(w).take();
    }();
    return bytes;
}

// A picture page: 200 entries with 20 KB thumbnails of random bytes (separators included).
const std::string& picturePage() {
    static const std::string bytes = [] {
        std::mt19937 random(7);
        ResponseWriter w;
        w.integer(0).integer(2).integer(0).string("").integer(0).integer(5000);
        for (int i = 0; i < 7; ++i)
            w.integer(0);
        w.integer(80).integer(200);
        std::string thumbnail(20 * 1024, '\0');
        for (int i = 0; i < 200; ++i) {
            for (char& c : thumbnail)
                c = static_cast<char>(random());
            w.string("img-" + std::to_string(i))
                .string("Wallpaper " + std::to_string(i))
                .integer(i % 2)
                .integer(static_cast<std::int64_t>(thumbnail.size()))
                .bytes(thumbnail);
        }
        return std::move(w).take();
    }();
    return bytes;
}

void scan(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        std::size_t separators = 0;
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        while (const void* hit = std::memchr(p, '|', static_cast<std::size_t>(end - p))) {
            ++separators;
            p = static_cast<const char*>(hit) + 1;
        }
        benchmark::DoNotOptimize(separators);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void parse(benchmark::State& state, const std::string& bytes, bool logging) {
    Log::setEnabled(logging);
    if (logging)
        Log::setSink([](std::string_view line) { benchmark::DoNotOptimize(line.data()); });
    // The transport moves the body into the reply, so no copy is measured: every iteration
    // reads the same shared buffer.
    const auto buffer = std::make_shared<const std::string>(bytes);
    for (auto _ : state) {
        SubMenuItemResponse reply{buffer};
        reply.parse();
        benchmark::DoNotOptimize(reply.menuItems()->size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
    Log::setSink({});
    Log::setEnabled(true);
}

// The reader alone over the tone page's fields, building no entries: what the stream format
// costs apart from the command objects a page turns into.
void BM_TonePage_ReaderOnly(benchmark::State& state) {
    Log::setEnabled(false);
    const auto buffer = std::make_shared<const std::string>(tonePage());
    for (auto _ : state) {
        ResponseParser parser(buffer);
        for (int i = 0; i < 9; ++i)
            parser.nextInteger();
        for (int i = 0; i < 10000; ++i) {
            benchmark::DoNotOptimize(parser.nextInteger());
            benchmark::DoNotOptimize(parser.nextString());
            benchmark::DoNotOptimize(parser.nextString());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(buffer->size()));
    Log::setEnabled(true);
}

void BM_TonePage_MemchrScan(benchmark::State& s) {
    scan(s, tonePage());
}
void BM_TonePage_Parse(benchmark::State& s) {
    parse(s, tonePage(), false);
}
void BM_TonePage_ParseLogging(benchmark::State& s) {
    parse(s, tonePage(), true);
}
void BM_PicturePage_MemchrScan(benchmark::State& s) {
    scan(s, picturePage());
}
void BM_PicturePage_Parse(benchmark::State& s) {
    parse(s, picturePage(), false);
}
void BM_PicturePage_ParseLogging(benchmark::State& s) {
    parse(s, picturePage(), true);
}

BENCHMARK(BM_TonePage_MemchrScan);
BENCHMARK(BM_TonePage_ReaderOnly);
BENCHMARK(BM_TonePage_Parse);
BENCHMARK(BM_TonePage_ParseLogging);
BENCHMARK(BM_PicturePage_MemchrScan);
BENCHMARK(BM_PicturePage_Parse);
BENCHMARK(BM_PicturePage_ParseLogging);

} // namespace

BENCHMARK_MAIN();
