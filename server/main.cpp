#include "Catalogue.h"
#include "ContentServer.h"
#include "ContentService.h"
#include "Database.h"
#include "MailDelivery.h"
#include "MailMessage.h"

#include "QuillorasVersion.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

#ifndef QUILLORAS_DEMO_CATALOGUE_DIR
#define QUILLORAS_DEMO_CATALOGUE_DIR "catalogue"
#endif

namespace {

const char* const kUsage =
    "usage: quilloras-content-server [--bind ADDRESS] [--port PORT] [--db FILE|CONNINFO]\n"
    "                                [--catalogue DIR]\n"
    "                                [--outbox DIR] [--max-upload KIB] [--quiet] [--version]\n"
    "\n"
    "Serves the Quilloras catalogue over HTTP: GET /catalogue?requestid=... and POST /upload.\n"
    "  --bind ADDRESS    address to listen on (default 127.0.0.1)\n"
    "  --port PORT       port to listen on, 0 for any free one (default 8642)\n"
    "  --db FILE         SQLite database (default "
    "$XDG_DATA_HOME/quilloras-content-server/content.db)\n"
    "  --db CONNINFO     PostgreSQL database instead, shared by any number of servers: a libpq\n"
    "                    URI (postgresql://user@host/db) or keyword=value string; passwords\n"
    "                    belong in ~/.pgpass or PGPASSFILE, not here\n"
    "  --db-pool N       PostgreSQL connections this process keeps, and threads that run the\n"
    "                    requests needing the database, SQLite's too (default 8)\n"
    "  --db-timeout SECONDS  wait for such a thread, or a connection, before a request fails\n"
    "                    (default 5)\n"
    "  --db-statement-timeout SECONDS  longest a statement may take, lock waits included\n"
    "                    (default 5)\n"
    "  --uploads-dir DIR recordings kept as files here instead of in the database; servers\n"
    "                    on several machines may share it (default: in the database)\n"
    "  --log-key-file FILE   key of the access log's subscriber tags (32 hex digits), so that\n"
    "                    servers sharing it tag a subscriber alike (default: random per run)\n"
    "  --catalogue DIR   catalogue.json and its media (default: the installed demo catalogue, "
    "else\n"
    "                    the one of this build)\n"
    "  --outbox DIR      where sent gifts are written as messages (default: outbox beside the "
    "database,\n"
    "                    or under the data home for PostgreSQL); servers may share one\n"
    "  --max-upload KIB  largest recording accepted (default 2048)\n"
    "  --max-recordings N          recordings one subscriber may hold (default 100)\n"
    "  --max-recording-bytes KIB   bytes of recordings and their tones one subscriber may hold,\n"
    "                              named or not (default 51200)\n"
    "  --recording-slack SECONDS   how much longer than its theme allows a recording may be\n"
    "                              (default 2)\n"
    "  --upload-lifetime SECONDS   a recording never named goes after this (default 86400)\n"
    "  --new-subscriber-lifetime SECONDS  a subscriber that never started again after its\n"
    "                              first contact goes, with what it stored (default 2592000)\n"
    "  --sweep-interval SECONDS    how often such recordings and subscribers are looked for\n"
    "                              (default 3600)\n"
    "  --max-store-bytes BYTES     what database, upload files and outbox may take on disk\n"
    "                              before writes are refused (reads go on); K, M, G, T for\n"
    "                              KiB to TiB, 0 for no bound (default 16G)\n"
    "  --known-subscribers N       subscriber ids remembered as known (default 100000)\n"
    "  --limits-file FILE  limits (below) as lines of \"name value\", over those given here;\n"
    "                    read again on SIGHUP\n"
    "  --outbox-status   print the outbox's messages by state (waiting, retrying, sending,\n"
    "                    sent, failed) and the oldest waiting one's age, then end\n"
    "  --quiet           no access log\n"
    "  --access-log-buffer KIB  access lines each thread holds while standard error is slow;\n"
    "                    beyond them lines are dropped and counted in the log (default 256)\n"
    "  --without-extensions\n"
    "                    speak only the base protocol: no favourite edit request, no\n"
    "                    pictures among the favourites, no search\n"
    "\n"
    "Mail delivery (none without --smtp: messages wait in the outbox):\n"
    "  --smtp URL        send the outbox's messages to this mail server: smtp://HOST:PORT\n"
    "                    (STARTTLS required) or smtps://HOST:PORT\n"
    "  --smtp-insecure   allow smtp:// without STARTTLS (a mail server on this machine)\n"
    "  --smtp-auth-file FILE  user name on the first line, password on the second; read at\n"
    "                    the start, refused when others may read it\n"
    "  --smtp-ca-file FILE    verify the mail server against these certificates instead of\n"
    "                    the system's\n"
    "  --mail-from ADDRESS    envelope sender and From address (default "
    "gifts@quilloras.invalid)\n"
    "  --smtp-remove-sent     remove a delivered message instead of moving it to sent/\n"
    "  --smtp-retry SECONDS   first wait after a temporary failure, doubled each time\n"
    "                    (default 60)\n"
    "  --smtp-max-retry SECONDS  longest wait between attempts (default 3600)\n"
    "  --smtp-give-up SECONDS    a message not delivered this long after it was queued goes\n"
    "                    to failed/ (default 172800)\n"
    "  --smtp-timeout SECONDS    longest one delivery may take (default 60)\n"
    "  --smtp-poll SECONDS       how often an idle server looks for messages others queued\n"
    "                    (default 1)\n"
    "\n"
    "Limits of the HTTP transport (times in seconds, fractions allowed):\n"
    "  --max-request-line BYTES    longest request line, else 414 (default 8192)\n"
    "  --max-header-bytes BYTES    header fields in all, else 431 (default 16384)\n"
    "  --max-header-fields N       header fields, else 431 (default 100)\n"
    "  --header-timeout SECONDS    whole header after its first byte, else 408 (default 10)\n"
    "  --keep-alive-timeout SECONDS  idle wait for the next request (default 5)\n"
    "  --body-timeout SECONDS      a body's time, plus its size at --min-body-rate (default 10)\n"
    "  --min-body-rate BYTES       bytes per second a body may be slowest (default 32768)\n"
    "  --max-connections-per-address N  beyond it the oldest idle one closes (default 1024)\n"
    "  --max-connections N         in all, likewise (default 10000)\n"
    "  --max-body-memory MIB       bodies being received, at their announced length, in all;\n"
    "                              an upload beyond it gets 503 (default 128)\n"
    "  --max-body-memory-per-address MIB  likewise from one address (default 32)\n"
    "  --backlog N                 listen backlog (default 4096)\n"
    "  --threads N                 threads serving connections (default: one per core)\n"
    "\n";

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

bool parseSeconds(const char* text, double max, std::chrono::milliseconds& out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v > 0) || v > max)
        return false;
    out = std::chrono::milliseconds(static_cast<long long>(v * 1000 + 0.5));
    return out.count() > 0;
}

// A thousand idle clients need a descriptor each: take what the hard limit allows.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A size in bytes, with K, M, G or T for KiB to TiB.
bool parseBytes(const char* text, std::int64_t& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || v < 0)
        return false;
    int shift = 0;
    switch (*end) {
    case '\0':
        break;
    case 'K':
    case 'k':
        shift = 10;
        break;
    case 'M':
    case 'm':
        shift = 20;
        break;
    case 'G':
    case 'g':
        shift = 30;
        break;
    case 'T':
    case 't':
        shift = 40;
        break;
    default:
        return false;
    }
    if (*end != '\0' && end[1] != '\0')
        return false;
    if (v > (std::numeric_limits<std::int64_t>::max() >> shift))
        return false;
    out = static_cast<std::int64_t>(v) << shift;
    return true;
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

/// The mail server's user name and password: the file's first two lines. Refused when anyone
/// but its owner may read or change it, since it holds a secret.
bool readAuthFile(const std::filesystem::path& file, std::string& user, std::string& password,
                  std::string& error) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        error = "cannot read the SMTP auth file " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        error = "the SMTP auth file " + file.string() +
                " may be read or changed by others; make it the owner's only (chmod 600)";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the SMTP auth file " + file.string();
        return false;
    }
    auto line = [&](std::string& out) {
        if (!std::getline(in, out))
            return false;
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        return true;
    };
    if (!line(user) || !line(password) || user.empty()) {
        error = "the SMTP auth file " + file.string() +
                " holds no user name and password (one on each of its first two lines)";
        return false;
    }
    return true;
}

/// The limits of a limits file over those given: one "name value" a line, the names of the
/// command line's limit options (the leading "--" may be left out), "#" to the end of a line a
/// comment. false, with the file's name and line, when it cannot be read or holds anything
/// else.
bool readLimitsFile(const std::filesystem::path& file, UsageLimits& limits, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the limits file " + file.string();
        return false;
    }
    UsageLimits read = limits;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string name, value, more;
        if (!(words >> name))
            continue;
        const std::string where = file.string() + ":" + std::to_string(number) + ": ";
        if (name.rfind("--", 0) != 0)
            name = "--" + name;
        if (!UsageLimits::isOption(name)) {
            error = where + name.substr(2) + " is no limit";
            return false;
        }
        if (!(words >> value) || (words >> more)) {
            error = where + name.substr(2) + " needs one value";
            return false;
        }
        std::string why;
        if (read.takeOption(name, value.c_str(), why) != UsageLimits::Option::Taken) {
            error = where + why;
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot read the limits file " + file.string();
        return false;
    }
    limits = read;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that every thread inherits the mask: the signals the server
    // handles go to one waiting thread (below), and those it does not use are ignored rather
    // than ending it. One that comes during the start waits for that thread.
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, sig);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    for (int sig : {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM})
        std::signal(sig, SIG_IGN);
    // A file that reaches its size limit fails its write (EFBIG) instead of ending the server.
    std::signal(SIGXFSZ, SIG_IGN);

    std::string host = "127.0.0.1";
    long port = 8642;
    long maxUploadKib = 2048;
    bool quiet = false;
    long accessLogBufferKib = static_cast<long>(AccessLog::kDefaultBufferBytes / 1024);
    std::string db;
    std::filesystem::path catalogueDir = defaultCatalogue(), outbox, logKeyFile, limitsFile;
    Database::Settings dbSettings;
    ContentServer::Limits limits;
    ContentService::Options options;
    // A whole number option of the transport or the service.
    auto count = [&](const std::string& arg, const char* v, long min, long max, auto& field) {
        long n = 0;
        if (!parseNumber(v, min, max, n)) {
            std::fprintf(stderr,
                         "quilloras-content-server: %s \"%s\" is not a number from %ld to %ld\n",
                         arg.c_str(), v, min, max);
            std::exit(2);
        }
        field = static_cast<std::remove_reference_t<decltype(field)>>(n);
    };
    auto seconds = [&](const std::string& arg, const char* v, std::chrono::milliseconds& field) {
        if (!parseSeconds(v, 7 * 24 * 3600.0, field)) {
            std::fprintf(stderr, "quilloras-content-server: %s \"%s\" is not a time in seconds\n",
                         arg.c_str(), v);
            std::exit(2);
        }
    };
    MailDelivery::Options mail;
    std::filesystem::path authFile;
    bool outboxStatus = false;
    auto longSeconds = [&](const std::string& arg, const char* v,
                           std::chrono::milliseconds& field) {
        if (!parseSeconds(v, 365 * 24 * 3600.0, field)) {
            std::fprintf(stderr, "quilloras-content-server: %s \"%s\" is not a time in seconds\n",
                         arg.c_str(), v);
            std::exit(2);
        }
    };
    std::chrono::milliseconds lifetime{24 * 3600 * 1000};
    std::chrono::milliseconds newSubscriberLifetime{std::chrono::hours(30 * 24)};
    long maxRecordingKib = 51200;
    std::string error;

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
            std::fputs(UsageLimits::kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("quilloras-content-server " QUILLORAS_VERSION);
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
        } else if (arg == "--db-pool") {
            count(arg, value(), 1, 1000, dbSettings.poolSize);
        } else if (arg == "--db-timeout") {
            seconds(arg, value(), dbSettings.connectTimeout);
        } else if (arg == "--db-statement-timeout") {
            seconds(arg, value(), dbSettings.statementTimeout);
        } else if (arg == "--uploads-dir") {
            dbSettings.uploadsDirectory = value();
        } else if (arg == "--log-key-file") {
            logKeyFile = value();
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
        } else if (arg == "--without-extensions") {
            options.announceFavoriteEdit = false;
            options.announceSearch = false;
        } else if (arg == "--outbox-status") {
            outboxStatus = true;
        } else if (arg == "--smtp") {
            mail.url = value();
            if (mail.url.rfind("smtp://", 0) != 0 && mail.url.rfind("smtps://", 0) != 0) {
                std::fprintf(stderr,
                             "quilloras-content-server: --smtp \"%s\" is no smtp://HOST:PORT or "
                             "smtps://HOST:PORT\n",
                             mail.url.c_str());
                return 2;
            }
        } else if (arg == "--smtp-insecure") {
            mail.insecure = true;
        } else if (arg == "--smtp-auth-file") {
            authFile = value();
        } else if (arg == "--smtp-ca-file") {
            mail.caFile = value();
        } else if (arg == "--mail-from") {
            const char* v = value();
            if (!Mail::isEmailAddress(v)) {
                std::fprintf(stderr, "quilloras-content-server: --mail-from \"%s\" is no address\n",
                             v);
                return 2;
            }
            options.senderAddress = v;
        } else if (arg == "--smtp-remove-sent") {
            mail.keepSent = false;
        } else if (arg == "--smtp-retry") {
            longSeconds(arg, value(), mail.firstRetry);
        } else if (arg == "--smtp-max-retry") {
            longSeconds(arg, value(), mail.maxRetry);
        } else if (arg == "--smtp-give-up") {
            longSeconds(arg, value(), mail.giveUpAfter);
        } else if (arg == "--smtp-timeout") {
            seconds(arg, value(), mail.timeout);
        } else if (arg == "--smtp-poll") {
            seconds(arg, value(), mail.poll);
        } else if (arg == "--access-log-buffer") {
            count(arg, value(), 4, 1 << 20, accessLogBufferKib);
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--max-recordings") {
            count(arg, value(), 1, 1000000, options.maxStoredRecordings);
        } else if (arg == "--upload-lifetime") {
            seconds(arg, value(), lifetime);
        } else if (arg == "--max-recording-bytes") {
            count(arg, value(), 1, 1L << 30, maxRecordingKib);
        } else if (arg == "--recording-slack") {
            const char* v = value();
            if (std::strcmp(v, "0") == 0)
                options.recordingSlack = std::chrono::milliseconds(0);
            else
                seconds(arg, v, options.recordingSlack);
        } else if (arg == "--new-subscriber-lifetime") {
            const char* v = value();
            if (!parseSeconds(v, 10 * 365 * 24 * 3600.0, newSubscriberLifetime)) {
                std::fprintf(stderr,
                             "quilloras-content-server: %s \"%s\" is not a time in seconds\n",
                             arg.c_str(), v);
                return 2;
            }
        } else if (arg == "--max-store-bytes") {
            const char* v = value();
            if (!parseBytes(v, options.maxStoreBytes)) {
                std::fprintf(stderr,
                             "quilloras-content-server: --max-store-bytes \"%s\" is not a size "
                             "(bytes, or a number and K, M, G or T)\n",
                             v);
                return 2;
            }
        } else if (arg == "--known-subscribers") {
            count(arg, value(), 0, 100000000, dbSettings.knownSubscribers);
        } else if (arg == "--sweep-interval") {
            seconds(arg, value(), limits.sweepInterval);
        } else if (arg == "--max-request-line") {
            count(arg, value(), 64, 1 << 20, limits.maxRequestLine);
        } else if (arg == "--max-header-bytes") {
            count(arg, value(), 64, 1 << 20, limits.maxHeaderBytes);
        } else if (arg == "--max-header-fields") {
            count(arg, value(), 1, 10000, limits.maxHeaderFields);
        } else if (arg == "--header-timeout") {
            seconds(arg, value(), limits.headerTimeout);
        } else if (arg == "--keep-alive-timeout") {
            seconds(arg, value(), limits.keepAliveTimeout);
        } else if (arg == "--body-timeout") {
            seconds(arg, value(), limits.bodyTimeout);
        } else if (arg == "--min-body-rate") {
            count(arg, value(), 1, 1L << 30, limits.minBodyRate);
        } else if (arg == "--max-connections-per-address") {
            count(arg, value(), 1, 1000000, limits.maxConnectionsPerAddress);
        } else if (arg == "--max-connections") {
            count(arg, value(), 1, 1000000, limits.maxConnections);
        } else if (arg == "--max-body-memory") {
            count(arg, value(), 1, 1L << 20, limits.maxBodyBytes);
            limits.maxBodyBytes <<= 20;
        } else if (arg == "--max-body-memory-per-address") {
            count(arg, value(), 1, 1L << 20, limits.maxBodyBytesPerAddress);
            limits.maxBodyBytesPerAddress <<= 20;
        } else if (arg == "--backlog") {
            count(arg, value(), 1, 65535, limits.backlog);
        } else if (arg == "--threads") {
            count(arg, value(), 1, 1024, limits.threads);
        } else if (arg == "--trusted-proxy") {
            if (!limits.trustedProxies.add(value(), error)) {
                std::fprintf(stderr, "quilloras-content-server: --trusted-proxy: %s\n",
                             error.c_str());
                return 2;
            }
        } else if (arg == "--limits-file") {
            limitsFile = value();
        } else if (UsageLimits::isOption(arg)) {
            if (options.limits.takeOption(arg, value(), error) != UsageLimits::Option::Taken) {
                std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "quilloras-content-server: unknown option %s\n%s", arg.c_str(),
                         kUsage);
            return 2;
        }
    }
    // The file's limits over the command line's, now and on every SIGHUP.
    const UsageLimits givenLimits = options.limits;
    if (!limitsFile.empty() && !readLimitsFile(limitsFile, options.limits, error)) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
        return 2;
    }
    // Everything the server writes (database, outbox) is the users' data: owner only.
    ::umask(077);
    if (db.empty())
        db = (dataHome() / "content.db").string();
    if (outbox.empty()) {
        const std::filesystem::path file(db);
        outbox = Database::isPostgresLocation(db) ? dataHome() / "outbox"
                 : file.has_parent_path()         ? file.parent_path() / "outbox"
                                                  : std::filesystem::path("outbox");
    }

    if (outboxStatus) {
        std::fputs(MailDelivery::describe(MailDelivery::status(outbox)).c_str(), stdout);
        return 0;
    }
    std::unique_ptr<MailDelivery> delivery;
    Database* store = nullptr; // set once opened, before the delivery starts
    if (!mail.url.empty()) {
        if (!authFile.empty() && !readAuthFile(authFile, mail.user, mail.password, error)) {
            std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
            return 2;
        }
        mail.outbox = outbox;
        mail.mailFrom = options.senderAddress;
        mail.recorded = [&store](std::int64_t gift, const std::string& state, int attempts,
                                 const std::string& reply) {
            if (store)
                store->recordDelivery(gift, state, attempts, reply);
        };
        delivery = std::make_unique<MailDelivery>(mail);
        options.messageQueued = [d = delivery.get()] { d->wake(); };
    } else if (!authFile.empty() || mail.insecure || !mail.caFile.empty()) {
        std::fprintf(stderr, "quilloras-content-server: the SMTP options need --smtp\n");
        return 2;
    }

    auto catalogue = Catalogue::load(catalogueDir, true, error);
    if (!catalogue) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
        return 1;
    }
    auto database = Database::open(db, dbSettings, error);
    if (!database) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
        return 1;
    }
    store = database.get();
    options.outbox = outbox;
    options.maxUploadBytes = static_cast<std::size_t>(maxUploadKib) * 1024;
    // The budget keeps room for the largest write (an upload and its tone); one smaller than
    // that would refuse every write from the start.
    if (options.maxStoreBytes > 0 &&
        options.maxStoreBytes < 4 * static_cast<std::int64_t>(options.maxUploadBytes)) {
        std::fprintf(stderr,
                     "quilloras-content-server: --max-store-bytes %lld leaves no room to write: "
                     "give at least 4 x --max-upload (%lld bytes), or 0 for no bound\n",
                     static_cast<long long>(options.maxStoreBytes),
                     4 * static_cast<long long>(options.maxUploadBytes));
        return 2;
    }
    if (limits.maxBodyBytesPerAddress > limits.maxBodyBytes)
        limits.maxBodyBytesPerAddress = limits.maxBodyBytes;
    if (limits.maxBodyBytesPerAddress < options.maxUploadBytes) {
        std::fprintf(stderr,
                     "quilloras-content-server: the body memory (--max-body-memory and "
                     "--max-body-memory-per-address) must hold one upload of --max-upload "
                     "(%ld KiB)\n",
                     maxUploadKib);
        return 2;
    }
    options.uploadLifetime = std::chrono::duration_cast<std::chrono::seconds>(lifetime);
    options.newSubscriberLifetime =
        std::chrono::duration_cast<std::chrono::seconds>(newSubscriberLifetime);
    options.maxStoredUploadBytes = static_cast<std::int64_t>(maxRecordingKib) * 1024;
    ContentService service(catalogue, *database, options);
    raiseDescriptorLimit();
    // As many requests may wait for the database at once as there are connections to it.
    limits.databaseThreads = static_cast<unsigned>(dbSettings.poolSize);
    limits.databaseQueueTimeout = dbSettings.connectTimeout;
    ContentServer server(service, limits);
    server.setAccessLog(!quiet);
    server.setAccessLogOutput(STDERR_FILENO, static_cast<std::size_t>(accessLogBufferKib) * 1024);
    if (!logKeyFile.empty()) {
        std::ifstream in(logKeyFile);
        std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "quilloras-content-server: cannot read %s\n", logKeyFile.c_str());
            return 1;
        }
        if (!server.setTagKey(key)) {
            std::fprintf(stderr, "quilloras-content-server: %s holds no key (32 hex digits)\n",
                         logKeyFile.c_str());
            return 1;
        }
    }

    if (!server.bind(host, static_cast<int>(port), error)) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "quilloras-content-server: listening on http://%s:%d (catalogue %s, database %s, "
                 "outbox %s)\n",
                 host.c_str(), server.port(), catalogueDir.c_str(), Database::describe(db).c_str(),
                 outbox.c_str());
    if (delivery) {
        if (auto started = delivery->start(); !started) {
            std::fprintf(stderr, "quilloras-content-server: %s\n", started.error().c_str());
            return 1;
        }
        std::fprintf(stderr, "quilloras-content-server: delivering mail to %s as %s%s\n",
                     mail.url.c_str(), mail.mailFrom.c_str(),
                     mail.user.empty() ? "" : " with AUTH");
    }
    std::fflush(stderr);

    // SIGHUP reads the catalogue and the limits file again while connections go on being
    // served; SIGINT and SIGTERM stop the server.
    auto reload = [&] {
        std::string why;
        if (!limitsFile.empty()) {
            UsageLimits next = givenLimits;
            if (readLimitsFile(limitsFile, next, why)) {
                service.reloadLimits(next);
                std::fprintf(stderr, "quilloras-content-server: SIGHUP: limits reloaded from %s\n",
                             limitsFile.c_str());
            } else {
                std::fprintf(stderr,
                             "quilloras-content-server: SIGHUP: the limits were not reloaded, "
                             "those in force stay: %s\n",
                             why.c_str());
            }
        }
        auto next = Catalogue::load(catalogueDir, true, why);
        if (!next || !service.replaceCatalogue(next, why)) {
            std::fprintf(stderr,
                         "quilloras-content-server: SIGHUP: the catalogue was not reloaded, the "
                         "one served stays: %s\n",
                         why.c_str());
            return;
        }
        std::fprintf(stderr,
                     "quilloras-content-server: SIGHUP: catalogue reloaded from %s (%zu tones, "
                     "%zu pictures)\n",
                     catalogueDir.c_str(), next->tones().size(), next->pictures().size());
    };
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        for (;;) {
            int sig = 0;
            sigwait(&signals, &sig);
            if (finished)
                return;
            if (sig == SIGHUP) {
                reload();
                std::fflush(stderr);
                continue;
            }
            std::fprintf(stderr, "quilloras-content-server: %s received, stopping\n",
                         sig == SIGINT ? "SIGINT" : "SIGTERM");
            // Sticks when the server has not begun to run yet: run() then returns at once.
            server.stop();
            return;
        }
    });
    server.run();
    // Wakes the waiter when the server ended by itself; harmless when a signal ended it.
    finished = true;
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (delivery)
        delivery->stop();
    std::fprintf(stderr, "quilloras-content-server: stopped\n");
    return 0;
}
