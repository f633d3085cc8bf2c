// Reply parsing set beside a bare memchr scan for the separator over the same bytes (the floor
// any reader of this format pays), with the log sink off and on:
//   - a tone page of 10,000 entries (the largest category of the reference server),
//   - a picture page of 200 entries with 20 KB thumbnails,
//   - a start-up reply whose 500 commands sit in nested client submenus.
// Each measured step is a function of its own that is never inlined, so that a callgrind run
// (scripts/bench --callgrind) gives exact instructions per parse beside those per scan.

#include "InitialResponse.h"
#include "ResponseWriter.h"
#include "SubMenuItemResponse.h"

#include "Log.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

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

// A start-up reply: 25 client submenus at the root, each holding one client submenu with 18
// commands of three kinds, 500 commands in all, three levels deep; a few settings and no images.
const std::string& startupReply() {
    static const std::string bytes = [] {
        ResponseWriter w;
        w.integer(0).string("4242").string("bench");
        w.integer(3).string("InitialXib").string("MainListView").string("104").string(
            "http://127.0.0.1:8642/catalogue");
        w.string("uploadserver").string("http://127.0.0.1:8642/upload");
        w.integer(0);
        w.integer(25);
        for (int i = 0; i < 25; ++i) {
            w.integer(13).string("").string("Section " + std::to_string(i)).integer(1);
            w.integer(13).string("").string("Subsection " + std::to_string(i)).integer(18);
            for (int j = 0; j < 18; ++j) {
                const std::string text = "Category " + std::to_string(i * 18 + j);
                switch (j % 3) {
                case 0:
                    w.integer(1).string("").string(text).integer(100 + j);
                    break;
                case 1:
                    w.integer(5).string("").string(text).string("<p>About " + text + "</p>");
                    break;
                default:
                    w.integer(2).string("").string("").string(text).integer(7);
                    break;
                }
            }
        }
        return std::move(w).take();
    }();
    return bytes;
}

[[gnu::noinline]] std::size_t scanSeparators(const std::string& bytes) {
    std::size_t separators = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (const void* hit = std::memchr(p, '|', static_cast<std::size_t>(end - p))) {
        ++separators;
        p = static_cast<const char*>(hit) + 1;
    }
    return separators;
}

// A tuned scan: 16 bytes compared at once (SSE2, every x86-64 has it), the separators of each
// block counted from the compare mask. What a vectorised reader of this format could reach.
[[gnu::noinline]] std::size_t scanSeparatorsSimd(const std::string& bytes) {
    std::size_t separators = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    const __m128i bar = _mm_set1_epi8('|');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, bar)));
        separators += static_cast<std::size_t>(__builtin_popcount(mask));
    }
    for (; p < end; ++p)
        separators += *p == '|';
    return separators;
}

// The picture page the reference server really sends (scripts/bench fetches it and names the
// file in QUILLORAS_BENCH_PICTURE_PAGE), whose thumbnails are real pictures; empty when not
// given.
const std::string& serverPicturePage() {
    static const std::string bytes = [] {
        std::string out;
        if (const char* path = std::getenv("QUILLORAS_BENCH_PICTURE_PAGE")) {
            if (std::FILE* f = std::fopen(path, "rb")) {
                char chunk[65536];
                std::size_t n;
                while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                    out.append(chunk, n);
                std::fclose(f);
            }
        }
        return out;
    }();
    return bytes;
}

// The reply is built, parsed and dropped, as a screen does with a page it replaces.
[[gnu::noinline]] std::size_t parseSubMenu(const std::shared_ptr<const std::string>& buffer) {
    SubMenuItemResponse reply{buffer};
    reply.parse();
    return reply.menuItems() ? reply.menuItems()->size() : 0;
}

[[gnu::noinline]] std::size_t parseStartup(const std::shared_ptr<const std::string>& buffer) {
    InitialResponse reply{buffer};
    reply.parse();
    return reply.rootMenuItems() ? reply.rootMenuItems()->size() : 0;
}

// The reader alone over the tone page's fields, building no entries.
[[gnu::noinline]] std::size_t readToneFields(const std::shared_ptr<const std::string>& buffer) {
    ResponseParser parser(buffer);
    for (int i = 0; i < 9; ++i)
        parser.nextInteger();
    std::size_t total = 0;
    for (int i = 0; i < 10000; ++i) {
        total += static_cast<std::size_t>(parser.nextInteger());
        total += parser.nextText().size();
        total += parser.nextText().size();
    }
    return total;
}

// Off is what the programs ship with: the trace off, errors and request lines only.
enum class Sink { Off, Discard, StandardError };

// Sets the log up for one benchmark and puts it back after. The standard error sink is the one
// the app ships with; its lines go to a file here, as they would to a terminal or a journal.
class LogSetting {
  public:
    explicit LogSetting(Sink sink) {
        Log::setEnabled(sink != Sink::Off);
        if (sink == Sink::Discard)
            Log::setSink([](std::string_view line) { benchmark::DoNotOptimize(line.data()); });
        if (sink == Sink::StandardError) {
            std::fflush(stderr);
            char name[] = "/tmp/quilloras-parse-bench-XXXXXX";
            const int file = ::mkstemp(name);
            if (file < 0)
                std::abort();
            ::unlink(name);
            savedStderr_ = ::dup(2);
            ::dup2(file, 2);
            ::close(file);
        }
    }
    ~LogSetting() {
        if (savedStderr_ >= 0) {
            std::fflush(stderr);
            ::dup2(savedStderr_, 2);
            ::close(savedStderr_);
        }
        Log::setSink({});
        Log::setEnabled(false);
    }
    LogSetting(const LogSetting&) = delete;
    LogSetting& operator=(const LogSetting&) = delete;

  private:
    int savedStderr_ = -1;
};

void scan(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state)
        benchmark::DoNotOptimize(scanSeparators(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void scanSimd(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state)
        benchmark::DoNotOptimize(scanSeparatorsSimd(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

template <std::size_t (*Parse)(const std::shared_ptr<const std::string>&)>
void parse(benchmark::State& state, const std::string& bytes, Sink sink) {
    // The transport moves the body into the reply, so no copy is measured: every iteration
    // reads the same shared buffer.
    const auto buffer = std::make_shared<const std::string>(bytes);
    LogSetting log(sink);
    for (auto _ : state)
        benchmark::DoNotOptimize(Parse(buffer));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void BM_TonePage_MemchrScan(benchmark::State& s) {
    scan(s, tonePage());
}
void BM_TonePage_SimdScan(benchmark::State& s) {
    scanSimd(s, tonePage());
}
void BM_TonePage_ReaderOnly(benchmark::State& s) {
    parse<readToneFields>(s, tonePage(), Sink::Off);
}
void BM_TonePage_Parse(benchmark::State& s) {
    parse<parseSubMenu>(s, tonePage(), Sink::Off);
}
void BM_TonePage_ParseLogging(benchmark::State& s) {
    parse<parseSubMenu>(s, tonePage(), Sink::Discard);
}
void BM_TonePage_ParseStderrSink(benchmark::State& s) {
    parse<parseSubMenu>(s, tonePage(), Sink::StandardError);
}
void BM_PicturePage_MemchrScan(benchmark::State& s) {
    scan(s, picturePage());
}
void BM_PicturePage_SimdScan(benchmark::State& s) {
    scanSimd(s, picturePage());
}
void BM_ServerPicturePage_MemchrScan(benchmark::State& s) {
    if (serverPicturePage().empty())
        return s.SkipWithError("QUILLORAS_BENCH_PICTURE_PAGE names no page");
    scan(s, serverPicturePage());
}
void BM_ServerPicturePage_SimdScan(benchmark::State& s) {
    if (serverPicturePage().empty())
        return s.SkipWithError("QUILLORAS_BENCH_PICTURE_PAGE names no page");
    scanSimd(s, serverPicturePage());
}
void BM_ServerPicturePage_Parse(benchmark::State& s) {
    if (serverPicturePage().empty())
        return s.SkipWithError("QUILLORAS_BENCH_PICTURE_PAGE names no page");
    parse<parseSubMenu>(s, serverPicturePage(), Sink::Off);
}
void BM_PicturePage_Parse(benchmark::State& s) {
    parse<parseSubMenu>(s, picturePage(), Sink::Off);
}
void BM_PicturePage_ParseLogging(benchmark::State& s) {
    parse<parseSubMenu>(s, picturePage(), Sink::Discard);
}
void BM_StartupReply_MemchrScan(benchmark::State& s) {
    scan(s, startupReply());
}
void BM_StartupReply_SimdScan(benchmark::State& s) {
    scanSimd(s, startupReply());
}
void BM_StartupReply_Parse(benchmark::State& s) {
    parse<parseStartup>(s, startupReply(), Sink::Off);
}
void BM_StartupReply_ParseLogging(benchmark::State& s) {
    parse<parseStartup>(s, startupReply(), Sink::Discard);
}

BENCHMARK(BM_TonePage_MemchrScan);
BENCHMARK(BM_TonePage_SimdScan);
BENCHMARK(BM_TonePage_ReaderOnly);
BENCHMARK(BM_TonePage_Parse);
BENCHMARK(BM_TonePage_ParseLogging);
// Milliseconds per page: the figure that must stay far below one frame budget times a few.
BENCHMARK(BM_TonePage_ParseStderrSink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PicturePage_MemchrScan);
BENCHMARK(BM_PicturePage_SimdScan);
BENCHMARK(BM_ServerPicturePage_MemchrScan);
BENCHMARK(BM_ServerPicturePage_SimdScan);
BENCHMARK(BM_ServerPicturePage_Parse);
BENCHMARK(BM_PicturePage_Parse);
BENCHMARK(BM_PicturePage_ParseLogging);
BENCHMARK(BM_StartupReply_MemchrScan);
BENCHMARK(BM_StartupReply_SimdScan);
BENCHMARK(BM_StartupReply_Parse);
BENCHMARK(BM_StartupReply_ParseLogging);

// One call of each step per page, for an instruction count under callgrind (scripts/bench
// --callgrind): each wrapper's inclusive cost, divided by kOnceCalls, is one parse or one scan.
constexpr int kOnceCalls = 3;

// Kept out of line and out of interprocedural analysis so that each call is one visible step;
// Clang has no noipa, noinline is its nearest.
#if defined(__clang__)
#define QUILLORAS_NOIPA [[gnu::noinline]]
#else
#define QUILLORAS_NOIPA [[gnu::noipa]]
#endif

QUILLORAS_NOIPA void scanTones(const std::string& b) { benchmark::DoNotOptimize(scanSeparators(b)); }
QUILLORAS_NOIPA void scanPictures(const std::string& b) { benchmark::DoNotOptimize(scanSeparators(b)); }
QUILLORAS_NOIPA void scanStartup(const std::string& b) { benchmark::DoNotOptimize(scanSeparators(b)); }
QUILLORAS_NOIPA void parseTones(const std::shared_ptr<const std::string>& b) {
    benchmark::DoNotOptimize(parseSubMenu(b));
}
QUILLORAS_NOIPA void parsePictures(const std::shared_ptr<const std::string>& b) {
    benchmark::DoNotOptimize(parseSubMenu(b));
}
QUILLORAS_NOIPA void parseStartupReply(const std::shared_ptr<const std::string>& b) {
    benchmark::DoNotOptimize(parseStartup(b));
}

int runOnce() {
    Log::setEnabled(false);
    const auto tones = std::make_shared<const std::string>(tonePage());
    const auto pictures = std::make_shared<const std::string>(picturePage());
    const auto startup = std::make_shared<const std::string>(startupReply());
    for (int i = 0; i < kOnceCalls; ++i) {
        scanTones(*tones);
        parseTones(tones);
        scanPictures(*pictures);
        parsePictures(pictures);
        scanStartup(*startup);
        parseStartupReply(startup);
    }
    std::printf("calls %d\n", kOnceCalls);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--once") == 0)
        return runOnce();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
