// One category page round trip on loopback through the client's exchange façade against the
// same GET done with a bare libcurl handle, both kept alive, side by side in one run. The
// difference is what the client's request building, submission and parsing add.
#include "Catalogue.h"
#include "CommunicationManager.h"
#include "ContentServer.h"
#include "ContentService.h"
#include "Database.h"
#include "Log.h"
#include "PlainRunLoop.h"
#include "Properties.h"
#include "Request.h"
#include "SubMenuItemResponse.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

struct LoopbackServer {
    std::filesystem::path dir;
    std::unique_ptr<Database> db;
    std::unique_ptr<ContentService> service;
    std::unique_ptr<ContentServer> server;
    std::thread thread;
    std::string subscriber;

    LoopbackServer() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "quilloras-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;
        std::string error;
        auto loaded = Catalogue::load(QUILLORAS_DEMO_CATALOGUE_DIR, true);
        if (!loaded)
            error = loaded.error();
        auto catalogue = loaded.value_or(nullptr);
        if (catalogue) {
            auto opened = Database::open(dir / "content.db");
            if (opened)
                db = std::move(opened).value();
            else
                error = opened.error();
        }
        if (!catalogue || !db) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::abort();
        }
        ContentService::Options options;
        options.outbox = dir / "outbox";
        service = std::make_unique<ContentService>(catalogue, *db, options);
        server = std::make_unique<ContentServer>(*service);
        server->setAccessLog(false);
        if (!server->bind("127.0.0.1", 0))
            std::abort();
        thread = std::thread([this] { server->run(); });
        subscriber =
            db->createSubscriber({.deviceId = "bench", .appId = "bench", .versionId = "1"});

        Log::setEnabled(false);
        Properties& store = Properties::sharedInstance();
        store.updatePropertiesFrom(
            {{"104", "http://127.0.0.1:" + std::to_string(server->port()) + "/catalogue"}});
        store.setSubscriberId(subscriber);
    }
    ~LoopbackServer() {
        server->stop();
        thread.join();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

LoopbackServer& loopback() {
    static LoopbackServer server;
    return server;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The main run loop on this thread, as the app calls from its UI thread (the transfer then goes
// to a worker while the loop waits), or on another thread, so this one transfers directly.
void mainLoopHere(bool here) {
    if (here) {
        RunLoop::setMain(std::make_unique<PlainRunLoop>());
    } else {
        std::thread([] { RunLoop::setMain(std::make_unique<PlainRunLoop>()); }).join();
    }
}

// Category 10 is a page of nine tones; category 20 a page of twelve pictures with thumbnails.
// The second argument is 1 when the calls come from the main loop's thread.
void BM_CommunicationManagerSubMenu(benchmark::State& state) {
    loopback();
    mainLoopHere(state.range(1) == 1);
    const auto category = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        auto reply = CommunicationManager::subMenuRequest(category, 0);
        if (reply->hasError() || reply->menuItems()->empty())
            state.SkipWithError("the page did not come");
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_CommunicationManagerSubMenu)->ArgsProduct({{10, 20}, {0, 1}})->UseRealTime();

void BM_RawCurlGet(benchmark::State& state) {
    loopback();
    const std::string url = Request().subMenuRequest(std::to_string(state.range(0)), 0);
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK || body.rfind("0|", 0) != 0)
            state.SkipWithError("the page did not come");
        benchmark::DoNotOptimize(body);
    }
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_RawCurlGet)->Arg(10)->Arg(20)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
