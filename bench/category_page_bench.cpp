// The reference server's category page of 100,000 tones in process: the first request (the
// page built, then kept) and the same page asked again (kept). Each first request is made on
// a service of its own, made while the clock is stopped, so nothing built before is found.

#include "Catalogue.h"
#include "ContentService.h"
#include "Database.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kTones = 100000;
constexpr int kCategory = 100;

struct Fixture {
    std::filesystem::path dir;
    std::shared_ptr<const Catalogue> catalogue;
    std::unique_ptr<Database> db;
    std::string subscriber;

    // Builds everything the requests need in order: directory, catalogue file, loaded catalogue,
    // database, then a subscriber whose id goes into the request. A failure on the way ends the
    // program.
    Fixture() {
        // mkdtemp writes the chosen name over the X's, so it needs a string of its own to modify.
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "quilloras-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;
        std::filesystem::create_directory(dir / "catalogue");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before Catalogue::load reads it.
        std::ofstream(dir / "catalogue" / "catalogue.json")
            << R"({"categories": [{"id": )" << kCategory
            << R"(, "title": "Bell tones", "layout": "tones", "generate": {"firstId": 10000000, )"
            << R"("count": )" << kTones << R"(, "name": "Scale bell %d"}}],)"
            << R"( "root": [{"type": "category", "text": "Bell tones", "category": )" << kCategory
            << "}]}";
        std::string error;
        auto loaded = Catalogue::load(dir / "catalogue", false);
        if (loaded) {
            catalogue = *loaded;
            auto opened = Database::open(dir / "content.db");
            if (opened)
                db = std::move(opened).value();
            else
                error = opened.error();
        } else {
            error = loaded.error();
        }
        // A null db covers both failures, since it is opened only once the catalogue has loaded;
        // error holds the message of whichever step failed.
        if (!db) {
            std::fprintf(stderr, "category_page_bench: %s\n", error.c_str());
            std::abort();
        }
        subscriber =
            db->createSubscriber({.deviceId = "bench", .appId = "bench", .versionId = "1"});
    }
    // Members outlive the destructor's body, so the database is closed by hand before its
    // directory goes. The error_code overload reports a failed removal without throwing.
    ~Fixture() {
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::unique_ptr<ContentService> service() const {
        ContentService::Options options;
        options.outbox = dir / "outbox";
        options.announceSearch = false;
        return std::make_unique<ContentService>(catalogue, *db, options);
    }

    ContentService::Params page() const {
        return {{"requestid", "4"},
                {"subscriberid", subscriber},
                {"categoryid", std::to_string(kCategory)},
                {"startindex", "0"}};
    }
};

// Built on the first call, which both benchmarks make before their timing loops, and shared by
// them until exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Besides the error code, asks for at least ten bytes a tone: 100,000 * 10 = 1,000,000 bytes, so
// an empty or much shortened page fails the run.
void check(benchmark::State& state, const ContentService::Reply& reply) {
    if (reply.errorCode != 0 || reply.body.size() < static_cast<std::size_t>(kTones) * 10)
        state.SkipWithError("the page was not served");
}

void BM_TonePage100k_First(benchmark::State& state) {
    auto& f = fixture();
    const auto params = f.page();
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto service = f.service();
        state.ResumeTiming();
        auto reply = service->handle(params);
        // The clock is stopped before the check and before reply and service are destroyed, so
        // that only handle() is timed.
        state.PauseTiming();
        check(state, reply);
        bytes = reply.body.size();
        reply = {};
        service.reset();
        state.ResumeTiming();
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
// A fixed count bounds the untimed work too, as every iteration makes a new service.
BENCHMARK(BM_TonePage100k_First)->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_TonePage100k_Again(benchmark::State& state) {
    auto& f = fixture();
    const auto params = f.page();
    auto service = f.service();
    // This untimed request builds the page that the loop then asks for, and is the only reply
    // checked here.
    check(state, service->handle(params));
    for (auto _ : state) {
        // The reply is destroyed at the end of each pass, so its release is part of the time,
        // unlike in the first-request benchmark.
        auto reply = service->handle(params);
        benchmark::DoNotOptimize(reply.body.data());
    }
}
BENCHMARK(BM_TonePage100k_Again)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
