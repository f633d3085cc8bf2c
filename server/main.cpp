#include "Catalogue.h"
#include "ContentServer.h"
#include "ContentService.h"
#include "Database.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>

#ifndef QUILLORAS_DEMO_CATALOGUE_DIR
#define QUILLORAS_DEMO_CATALOGUE_DIR "catalogue"
#endif

namespace {

const char* const kUsage =
    "usage: quilloras-content-server [--bind ADDRESS] [--port PORT] [--db FILE] [--catalogue DIR]\n"
    "                                [--outbox DIR] [--max-upload KIB] [--quiet]\n"
    "\n"
    "Serves the Quilloras catalogue over HTTP: GET /catalogue?requestid=... and POST /upload.\n"
    "  --bind ADDRESS    address to listen on (default 127.0.0.1)\n"
    "  --port PORT       port to listen on, 0 for any free one (default 8642)\n"
    "  --db FILE         SQLite database (default "
    "$XDG_DATA_HOME/quilloras-content-server/content.db)\n"
    "  --catalogue DIR   catalogue.json and its media (default: the installed demo catalogue, "
    "else\n"
    "                    the one of this build)\n"
    "  --outbox DIR      where sent gifts are written as messages (default: outbox beside the "
    "database)\n"
    "  --max-upload KIB  largest recording accepted (default 2048)\n"
    "  --quiet           no access log\n";

std::filesystem::path dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "quilloras-content-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "quilloras-content-server";
    return std::filesystem::current_path() / "quilloras-content-server";
}

/// An installed server finds its demo catalogue in bin/../share/quilloras-content-server/catalogue;
/// one run from the build tree uses the catalogue generated there.
std::filesystem::path defaultCatalogue() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto installed =
            exe.parent_path().parent_path() / "share" / "quilloras-content-server" / "catalogue";
        if (std::filesystem::is_regular_file(installed / "catalogue.json", ec))
            return installed;
    }
    return QUILLORAS_DEMO_CATALOGUE_DIR;
}

bool parseNumber(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < min || v > max)
        return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    long port = 8642;
    long maxUploadKib = 2048;
    bool quiet = false;
    std::filesystem::path db, catalogueDir = defaultCatalogue(), outbox;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quilloras-content-server: %s needs a value\n%s", arg.c_str(),
                             kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--bind") {
            host = value();
        } else if (arg == "--port") {
            const char* v = value();
            if (!parseNumber(v, 0, 65535, port)) {
                std::fprintf(
                    stderr,
                    "quilloras-content-server: the port \"%s\" is not a number from 0 to 65535\n",
                    v);
                return 2;
            }
        } else if (arg == "--db") {
            db = value();
        } else if (arg == "--catalogue") {
            catalogueDir = value();
        } else if (arg == "--outbox") {
            outbox = value();
        } else if (arg == "--max-upload") {
            const char* v = value();
            if (!parseNumber(v, 1, 1024 * 1024, maxUploadKib)) {
                std::fprintf(stderr,
                             "quilloras-content-server: --max-upload \"%s\" is not a size in KiB\n",
                             v);
                return 2;
            }
        } else if (arg == "--quiet") {
            quiet = true;
        } else {
            std::fprintf(stderr, "quilloras-content-server: unknown option %s\n%s", arg.c_str(),
                         kUsage);
            return 2;
        }
    }
    // Everything the server writes (database, outbox) is the users' data: owner only.
    ::umask(077);
    if (db.empty())
        db = dataHome() / "content.db";
    if (outbox.empty())
        outbox = (db.has_parent_path() ? db.parent_path() : std::filesystem::path(".")) / "outbox";

    std::string error;
    auto catalogue = Catalogue::load(catalogueDir, true, error);
    if (!catalogue) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
        return 1;
    }
    auto database = Database::open(db, error);
    if (!database) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
        return 1;
    }
    ContentService::Options options;
    options.outbox = outbox;
    options.maxUploadBytes = static_cast<std::size_t>(maxUploadKib) * 1024;
    ContentService service(catalogue, *database, options);
    ContentServer server(service);
    server.setAccessLog(!quiet);

    // The signals go to one waiting thread, which stops the server; every other thread,
    // the server's own included, starts with them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (!server.bind(host, static_cast<int>(port), error)) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "quilloras-content-server: listening on http://%s:%d (catalogue %s, database %s, "
                 "outbox %s)\n",
                 host.c_str(), server.port(), catalogueDir.c_str(), db.c_str(), outbox.c_str());
    std::fflush(stderr);

    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        if (finished)
            return;
        std::fprintf(stderr, "quilloras-content-server: %s received, stopping\n",
                     sig == SIGINT ? "SIGINT" : "SIGTERM");
        // A signal just before the server began to listen finds nothing to stop yet.
        while (!finished && !server.stop())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    server.run();
    // Wakes the waiter when the server ended by itself; harmless when a signal ended it.
    finished = true;
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::fprintf(stderr, "quilloras-content-server: stopped\n");
    return 0;
}
