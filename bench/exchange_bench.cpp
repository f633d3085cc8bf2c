// One category page round trip on loopback against the reference content server, run as a
// process of its own: through the client's exchange façade (URL building, submission on the
// shared HTTP client, parsing) against a bare libcurl GET of the same URL in this process,
// with the connection kept alive and with a fresh connection per request.
//
// The server is QUILLORAS_CONTENT_SERVER from the environment (scripts/bench sets it) or the
// one of this build. Category 10 is a page of nine tones, 20 a page of pictures with
// thumbnails, 90 the page of 10,000 tones; beside them, pages of search results.

#include "CommunicationManager.h"
#include "Properties.h"
#include "Request.h"

#include "Directories.h"
#include "Log.h"
#include "PlainRunLoop.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The reference server on a free port with a private database, for the life of the program.
class ServerProcess {
  public:
    ServerProcess() {
        std::string dir = (fs::temp_directory_path() / "quilloras-exchange-bench-XXXXXX").string();
        if (!::mkdtemp(dir.data()))
            fail("no temporary directory");
        dir_ = dir;
        const char* program = std::getenv("QUILLORAS_CONTENT_SERVER");
        std::string path = program && *program ? program : QUILLORAS_CONTENT_SERVER;
        std::vector<std::string> args{path,   "--port",   "0",       "--quiet",
                                      "--db", (dir_ / "content.db").string(), "--outbox",
                                      (dir_ / "outbox").string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path log = dir_ / "stderr.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            fail("cannot start " + path);
        posix_spawn_file_actions_destroy(&actions);
        const std::string marker = "listening on http://127.0.0.1:";
        for (int i = 0; i < 400 && port_ == 0; ++i) {
            const std::string text = slurp(log);
            if (auto at = text.find(marker); at != std::string::npos)
                port_ = std::atoi(text.c_str() + at + marker.size());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (port_ == 0)
            fail("the server did not start: " + slurp(log));
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    const fs::path& directory() const { return dir_; }

  private:
    [[noreturn]] void fail(const std::string& why) {
        std::fprintf(stderr, "exchange_bench: %s\n", why.c_str());
        std::exit(1);
    }

    fs::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The client set up as the app is after start-up: its directories private, the base URL on
// the server, a subscriber id from a real first contact, the log off.
ServerProcess& server() {
    static ServerProcess process;
    static const bool ready = [] {
        Log::setEnabled(false);
        const fs::path client = process.directory() / "client";
        fs::create_directories(client / "documents");
        fs::create_directories(client / "temporary");
        Directories::redirect(client / "documents", client / "temporary", client / "pictures");
        RunLoop::setMain(std::make_unique<PlainRunLoop>());
        Properties::sharedInstance().updatePropertiesFrom(
            {{"104", "http://127.0.0.1:" + std::to_string(process.port()) + "/catalogue"}});
        auto reply = CommunicationManager::connect();
        if (reply->hasError()) {
            std::fprintf(stderr, "exchange_bench: start-up failed: %s\n",
                         reply->errorMessage().value_or("").c_str());
            std::exit(1);
        }
        return true;
    }();
    (void)ready;
    return process;
}

void BM_Exchange_CommunicationManager(benchmark::State& state) {
    server();
    const auto category = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        auto reply = CommunicationManager::subMenuRequest(category, 0);
        if (reply->hasError() || !reply->menuItems() || reply->menuItems()->empty()) {
            state.SkipWithError("the page did not come");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
}

// A page of search results through the exchange façade, set beside the category page of the
// same kind: "scale picture" is a page of twelve pictures with thumbnails (of 2,000 found), as
// category 20; "scale tone" twelve tones (of 10,000), beside the nine of category 10. The
// server keeps the results of a text, as it does the pages of a category, so this is the cost
// of every page after the first search (search_bench measures that one).
const char* const kSearches[] = {"scale picture", "scale tone"};

void BM_Exchange_Search(benchmark::State& state) {
    server();
    const char* text = kSearches[state.range(0)];
    for (auto _ : state) {
        auto reply = CommunicationManager::searchRequestWithText(std::string(text), 0);
        if (reply->hasError() || !reply->menuItems() || reply->menuItems()->size() != 12) {
            state.SkipWithError("the results did not come");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetLabel(text);
}

// The same URL with libcurl alone: a handle kept for the whole run (its connection reused), or
// a new handle, and so a new connection, for every request.
void rawGet(benchmark::State& state, bool fresh) {
    server();
    const std::string url = Request().subMenuRequest(std::to_string(state.range(0)), 0);
    std::string body;
    CURL* kept = fresh ? nullptr : curl_easy_init();
    for (auto _ : state) {
        CURL* curl = fresh ? curl_easy_init() : kept;
        body.clear();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        const CURLcode code = curl_easy_perform(curl);
        if (fresh)
            curl_easy_cleanup(curl);
        if (code != CURLE_OK || body.rfind("0|", 0) != 0) {
            state.SkipWithError("the page did not come");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    if (kept)
        curl_easy_cleanup(kept);
}

void BM_Exchange_RawCurl_Reused(benchmark::State& state) {
    rawGet(state, false);
}
void BM_Exchange_RawCurl_Fresh(benchmark::State& state) {
    rawGet(state, true);
}

// Figure and peer next to each other, so that both see the same load of the machine.
BENCHMARK(BM_Exchange_RawCurl_Reused)->Arg(10)->UseRealTime();
BENCHMARK(BM_Exchange_CommunicationManager)->Arg(10)->UseRealTime();
BENCHMARK(BM_Exchange_RawCurl_Fresh)->Arg(10)->UseRealTime();
BENCHMARK(BM_Exchange_Search)->Arg(1)->UseRealTime();
BENCHMARK(BM_Exchange_RawCurl_Reused)->Arg(20)->UseRealTime();
BENCHMARK(BM_Exchange_CommunicationManager)->Arg(20)->UseRealTime();
BENCHMARK(BM_Exchange_Search)->Arg(0)->UseRealTime();
BENCHMARK(BM_Exchange_RawCurl_Reused)->Arg(90)->UseRealTime();
BENCHMARK(BM_Exchange_CommunicationManager)->Arg(90)->UseRealTime();
BENCHMARK(BM_Exchange_RawCurl_Fresh)->Arg(90)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
