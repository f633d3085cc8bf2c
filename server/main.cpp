/*
 * Starts and runs the content server: main() turns the command line into a Config, completes and
 * checks it, then opens the catalogue and database, builds the service and the HTTP server on
 * them, and serves until told to stop. Each entry of the option table carries a function that
 * checks one value and writes it straight into a Config field, so parsing leaves the settings in
 * place. Signals are blocked before any thread exists and taken by one waiting thread, which
 * reloads on SIGHUP and stops the server on SIGINT or SIGTERM. The order in main() matters: the
 * mail delivery is created before the service that wakes it, started only once the database is
 * open and the address bound, and stopped before the database goes.
 */
#include "Catalogue.h"
#include "ContentServer.h"
#include "ContentService.h"
#include "Database.h"
#include "MailDelivery.h"
#include "MailMessage.h"

#include "QuillorasVersion.h"

#include "CommandLine.h"
#include "Result.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

#ifndef QUILLORAS_DEMO_CATALOGUE_DIR
// Used when the build defines no directory. It is a relative path, so it is then looked up from
// the directory the server was started in.
#define QUILLORAS_DEMO_CATALOGUE_DIR "catalogue"
#endif

namespace {

const char* const kIntro =
    "usage: quilloras-content-server [OPTION]...\n"
    "\n"
    "Serves the Quilloras catalogue over HTTP: GET /catalogue?requestid=... and POST /upload.\n";

// The directory for the database and outbox when the options name none. The first usable of three
// places wins; the path is only composed here, not created.
std::filesystem::path dataHome() {
    // A relative XDG_DATA_HOME is ignored, as the XDG convention asks, and the search goes on with
    // HOME: "data" is skipped, "/srv/data" gives /srv/data/quilloras-content-server.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "quilloras-content-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "quilloras-content-server";
    // With neither variable usable, as may happen under a bare service manager, the data lands
    // below the working directory.
    return std::filesystem::current_path() / "quilloras-content-server";
}

/// An installed server finds its demo catalogue in bin/../share/quilloras-content-server/catalogue;
/// one run from the build tree uses the catalogue generated there.
std::filesystem::path defaultCatalogue() {
    // The error_code overloads report failure through ec instead of throwing. That matters because
    // this runs while Config is being constructed, before main() has any way to report an error; a
    // failure just leads to the build's directory.
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The first parent_path drops the program's name, the second the bin directory:
        // /usr/bin/quilloras-content-server gives /usr, and so
        // /usr/share/quilloras-content-server/catalogue.
        auto installed =
            exe.parent_path().parent_path() / "share" / "quilloras-content-server" / "catalogue";
        if (std::filesystem::is_regular_file(installed / "catalogue.json", ec))
            return installed;
    }
    return QUILLORAS_DEMO_CATALOGUE_DIR;
}

// Reads seconds, fractions allowed, into whole milliseconds. Returns false and leaves the range
// check to no one else: zero, negative values and those above max are refused.
bool parseSeconds(const char* text, double max, std::chrono::milliseconds& out) {
    const std::optional<double> v = CommandLine::decimal(text);
    // Written as !(*v > 0) rather than *v <= 0 so that a NaN, for which every ordering comparison
    // is false, would be refused too.
    if (!v || !(*v > 0) || *v > max)
        return false;
    // Adding 0.5 before the cast cuts off the fraction rounds to the nearest millisecond: 1.2346 s
    // becomes 1235.1 and then 1235 ms.
    out = std::chrono::milliseconds(static_cast<long long>(*v * 1000 + 0.5));
    // A positive time can still round to nothing: 0.0004 s gives 0.4 + 0.5 = 0.9, cut to 0 ms. It
    // is refused, so no timeout set through here is zero.
    return out.count() > 0;
}

// A thousand idle clients need a descriptor each: take what the hard limit allows.
void raiseDescriptorLimit() {
    // Only the soft limit is raised, which needs no privilege. The result of setrlimit is not
    // looked at: if it fails, the server goes on with the limit it had.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A size in bytes, with K, M, G or T for KiB to TiB.
bool parseBytes(const char* text, std::int64_t& out) {
    char* end = nullptr;
    // strtoll reports a number out of range only through errno and never clears it, so an old
    // value must be wiped first.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // end == text means no digits were found, as in "G" or an empty text. Zero passes, since
    // --max-store-bytes uses 0 for no bound.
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
    // At most one letter may follow the number, so "16G" is taken and "16GB" is not. The first
    // test keeps end[1] from being read past the terminator when there is no letter.
    if (*end != '\0' && end[1] != '\0')
        return false;
    // Compares before shifting, because the shift itself could overflow. With T the largest value
    // allowed is 2^63 - 1 shifted right by 40, which is 8388607: "8388607T" passes and "8388608T"
    // is refused.
    if (v > (std::numeric_limits<std::int64_t>::max() >> shift))
        return false;
    // For example, "16G" is 16 shifted left by 30, or 17179869184 bytes.
    out = static_cast<std::int64_t>(v) << shift;
    return true;
}

// Reads a whole number between min and max. out is written only on success, so a refused value
// leaves the field's default as it was.
bool parseNumber(const char* text, long min, long max, long& out) {
    const std::optional<long long> v = CommandLine::integer(text, min, max);
    if (!v)
        return false;
    out = static_cast<long>(*v);
    return true;
}

/// The mail server's user name and password: the file's first two lines. Refused when anyone
/// but its owner may read or change it, since it holds a secret.
bool readAuthFile(const std::filesystem::path& file, std::string& user, std::string& password,
                  std::string& error) {
    struct stat st {};
    // stat follows symbolic links, so the owner and mode judged below are those of the file the
    // link leads to, not of the link.
    if (::stat(file.c_str(), &st) != 0) {
        error = "cannot read the SMTP auth file " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    // 077 covers all the permission bits of group and others, execute included. Mode 0640 leaves
    // 040 and is refused; 0600 and 0400 leave 0 and pass.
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
    // Reads one line and drops the carriage return of a file written with CRLF ends, which would
    // otherwise become part of the name or password. Other blanks stay, since a password may
    // contain them.
    auto line = [&](std::string& out) {
        if (!std::getline(in, out))
            return false;
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        return true;
    };
    // The || chain keeps the reading order: the user name is read first, then the password. A
    // missing second line is refused, while one that is there but empty counts as an empty
    // password; an empty user name is refused.
    if (!line(user) || !line(password) || user.empty()) {
        error = "the SMTP auth file " + file.string() +
                " holds no user name and password (one on each of its first two lines)";
        return false;
    }
    return true;
}

/// The limits of a limits file over those given: one "name value" a line, the names of the
/// command line's limit options (the leading "--" may be left out), "#" to the end of a line a
/// comment. An error naming the file and line when it cannot be read or holds anything else;
/// limits are untouched then.
Result<void> readLimitsFile(const std::filesystem::path& file, UsageLimits& limits) {
    std::ifstream in(file);
    if (!in)
        return fail("cannot read the limits file " + file.string());
    // All lines are applied to this copy, and limits is assigned only at the end. An error halfway
    // through a file therefore never leaves a mix of old and new limits, which a reload of a
    // running server depends on.
    UsageLimits read = limits;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Without a "#", find gives npos and substr returns the whole line. The cut comes before
        // the words are split, so "NAME 5 # note" is read as the two words NAME and 5.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string name, value, more;
        // Blank lines and lines holding only a comment end here. They still count, as the loop's
        // own step advances number, so errors name the line an editor would show.
        if (!(words >> name))
            continue;
        const std::string where = file.string() + ":" + std::to_string(number) + ": ";
        // Brings both spellings to the form UsageLimits knows. The messages below use substr(2) to
        // show the name without the dashes, however it was written.
        if (name.rfind("--", 0) != 0)
            name = "--" + name;
        if (!UsageLimits::isOption(name))
            return fail(where + name.substr(2) + " is no limit");
        // Needs exactly one word after the name: the first read fails when the value is missing,
        // the second succeeds when there is something after it.
        if (!(words >> value) || (words >> more))
            return fail(where + name.substr(2) + " needs one value");
        if (auto taken = read.takeOption(name, value.c_str()); !taken)
            return fail(where + taken.error());
    }
    // getline ends the loop both at the end of the file and on a read error; only the latter sets
    // bad(). Without this test a file read in part would be taken as complete.
    if (in.bad())
        return fail("cannot read the limits file " + file.string());
    limits = read;
    return {};
}

/// What the command line sets, at its defaults until then.
struct Config {
    std::string host = "127.0.0.1";
    // Several numbers are held as long because parseNumber writes that type, and in the option's
    // own unit. main() checks them and converts them to what the service and server take.
    long port = 8642;
    long maxUploadKib = 2048;
    bool quiet = false;
    long accessLogBufferKib = static_cast<long>(AccessLog::kDefaultBufferBytes / 1024);
    std::string db;
    // An empty path stands for an option not given; main() tests for that and either fills in a
    // default or skips the step. The catalogue directory is different: its default is worked out
    // whenever a Config is made.
    std::filesystem::path catalogueDir = defaultCatalogue(), outbox, logKeyFile, limitsFile;
    Database::Settings dbSettings;
    ContentServer::Limits limits;
    ContentService::Options options;
    MailDelivery::Options mail;
    std::filesystem::path authFile;
    bool outboxStatus = false;
    // Held in milliseconds because seconds() writes that type; main() cuts this and the next one
    // to whole seconds for the service. The default is 86400 s, one day, and that of the next
    // 2592000 s, thirty days.
    std::chrono::milliseconds lifetime{24 * 3600 * 1000};
    std::chrono::milliseconds newSubscriberLifetime{std::chrono::hours(30 * 24)};
    long maxRecordingKib = 51200;
    bool help = false;
    bool version = false;
};

using CommandLine::Option;
using Take = std::function<Result<void>(const char*)>;

/// A whole number from min to max, times 2^shift, into field.
template <class T>
Take count(const std::string& name, long min, long max, T& field, int shift = 0) {
    // The name is captured by value, since the argument is gone when the function runs, but the
    // field by reference: the field must outlive the option table and must not move.
    return [name, min, max, shift, &field](const char* v) -> Result<void> {
        long n = 0;
        if (!parseNumber(v, min, max, n))
            return fail(name + " \"" + v + "\" is not a number from " + std::to_string(min) +
                        " to " + std::to_string(max));
        // Converts to T before shifting, so that the shift is done in the field's own type; T must
        // be wide enough for max shifted. "128" for --max-body-memory with shift 20 gives
        // 134217728 bytes.
        field = static_cast<T>(static_cast<T>(n) << shift);
        return {};
    };
}

/// A time in seconds, fractions allowed, up to max seconds.
Take seconds(const std::string& name, double max, std::chrono::milliseconds& field) {
    return [name, max, &field](const char* v) -> Result<void> {
        if (!parseSeconds(v, max, field))
            return fail(name + " \"" + v + "\" is not a time in seconds");
        return {};
    };
}

// Stores the value unchecked, in any field that can be assigned a C string, here strings and
// paths. Whether a path can be used shows when main() opens it.
template <class T> Take text(T& field) {
    return [&field](const char* v) -> Result<void> {
        field = v;
        return {};
    };
}

// For an option without a value. The second argument lets an option switch something off:
// --smtp-remove-sent sets keepSent to false.
Take flag(bool& field, bool value = true) {
    return [&field, value](const char*) -> Result<void> {
        field = value;
        return {};
    };
}

// Upper bounds for the times, 604800 s and 31536000 s. Even the largest in use, ten years, is
// about 3.2 x 10^11 ms and fits easily in the 64-bit count parseSeconds casts to.
constexpr double kWeek = 7 * 24 * 3600.0, kYear = 365 * 24 * 3600.0;

/// Every option of the server, in the order of its help.
std::vector<Option> serverOptions(Config& c) {
    // The entries refer to fields of c, so c has to stay where it is for as long as the table is
    // used. In main() both are locals, with the Config declared first.
    std::vector<Option> o = {
        {"--help", nullptr, "this text", flag(c.help), true, 'h'},
        {"--version", nullptr, "the version, then end", flag(c.version), true},
        {"--bind", "ADDRESS", "address to listen on (default 127.0.0.1)", text(c.host)},
        {"--port", "PORT", "port to listen on, 0 for any free one (default 8642)",
         [&c](const char* v) -> Result<void> {
             if (!parseNumber(v, 0, 65535, c.port))
                 return fail(std::string("the port \"") + v + "\" is not a number from 0 to 65535");
             return {};
         }},
        {"--db", "FILE|CONNINFO",
         "SQLite database (default $XDG_DATA_HOME/quilloras-content-server/content.db),\n"
         "or PostgreSQL instead, shared by any number of servers: a libpq URI\n"
         "(postgresql://user@host/db) or keyword=value string; passwords belong in\n"
         "~/.pgpass or PGPASSFILE, not here",
         text(c.db)},
        {"--db-pool", "N",
         "PostgreSQL connections this process keeps, and threads that run the\n"
         "requests needing the database, SQLite's too (default 8)",
         count("--db-pool", 1, 1000, c.dbSettings.poolSize)},
        {"--db-timeout", "SECONDS",
         "wait for such a thread, or a connection, before a request fails (default 5)",
         seconds("--db-timeout", kWeek, c.dbSettings.connectTimeout)},
        {"--db-statement-timeout", "SECONDS",
         "longest a statement may take, lock waits included (default 5)",
         seconds("--db-statement-timeout", kWeek, c.dbSettings.statementTimeout)},
        {"--uploads-dir", "DIR",
         "recordings kept as files here instead of in the database; servers on\n"
         "several machines may share it (default: in the database)",
         text(c.dbSettings.uploadsDirectory)},
        {"--log-key-file", "FILE",
         "key of the access log's subscriber tags (32 hex digits), so that servers\n"
         "sharing it tag a subscriber alike (default: random per run)",
         text(c.logKeyFile)},
        {"--catalogue", "DIR",
         "catalogue.json and its media (default: the installed demo catalogue, else\n"
         "the one of this build)",
         text(c.catalogueDir)},
        {"--outbox", "DIR",
         "where sent gifts are written as messages (default: outbox beside the\n"
         "database, or under the data home for PostgreSQL); servers may share one",
         text(c.outbox)},
        {"--max-upload", "KIB", "largest recording accepted (default 2048)",
         [&c](const char* v) -> Result<void> {
             if (!parseNumber(v, 1, 1024 * 1024, c.maxUploadKib))
                 return fail(std::string("--max-upload \"") + v + "\" is not a size in KiB");
             return {};
         }},
        {"--max-recordings", "N", "recordings one subscriber may hold (default 100)",
         count("--max-recordings", 1, 1000000, c.options.maxStoredRecordings)},
        {"--max-recording-bytes", "KIB",
         "bytes of recordings and their tones one subscriber may hold, named or not\n"
         "(default 51200)",
         count("--max-recording-bytes", 1, 1L << 30, c.maxRecordingKib)},
        {"--recording-slack", "SECONDS",
         "how much longer than its theme allows a recording may be (default 2)",
         [&c](const char* v) -> Result<void> {
             // parseSeconds refuses zero, yet no slack at all is a sensible wish here, so the
             // exact text "0" is handled first. Other spellings such as "0.0" go to the common
             // check and are refused.
             if (std::strcmp(v, "0") == 0) {
                 c.options.recordingSlack = std::chrono::milliseconds(0);
                 return {};
             }
             // Builds the usual checker for this field and calls it at once with the value.
             return seconds("--recording-slack", kWeek, c.options.recordingSlack)(v);
         }},
        {"--max-tone-seconds", "SECONDS",
         "longest tone cut from a subscriber's own file that is accepted (default 30)",
         seconds("--max-tone-seconds", 3600, c.options.maxToneLength)},
        {"--upload-lifetime", "SECONDS", "a recording never named goes after this (default 86400)",
         seconds("--upload-lifetime", kWeek, c.lifetime)},
        {"--new-subscriber-lifetime", "SECONDS",
         "a subscriber that never started again after its first contact goes, with\n"
         "what it stored (default 2592000)",
         seconds("--new-subscriber-lifetime", 10 * kYear, c.newSubscriberLifetime)},
        {"--sweep-interval", "SECONDS",
         "how often such recordings and subscribers are looked for (default 3600)",
         seconds("--sweep-interval", kWeek, c.limits.sweepInterval)},
        {"--max-store-bytes", "BYTES",
         "what database, upload files and outbox may take on disk before writes are\n"
         "refused (reads go on); K, M, G, T for KiB to TiB, 0 for no bound\n"
         "(default 16G)",
         [&c](const char* v) -> Result<void> {
             if (!parseBytes(v, c.options.maxStoreBytes))
                 return fail(std::string("--max-store-bytes \"") + v +
                             "\" is not a size (bytes, or a number and K, M, G or T)");
             return {};
         }},
        {"--known-subscribers", "N", "subscriber ids remembered as known (default 100000)",
         count("--known-subscribers", 0, 100000000, c.dbSettings.knownSubscribers)},
        {"--limits-file", "FILE",
         "limits (below) as lines of \"name value\", over those given here; read\n"
         "again on SIGHUP",
         text(c.limitsFile)},
        {"--outbox-status", nullptr,
         "print the outbox's messages by state (waiting, retrying, sending, sent,\n"
         "failed) and the oldest waiting one's age, then end",
         flag(c.outboxStatus)},
        {"--quiet", nullptr, "no access log", flag(c.quiet)},
        {"--access-log-buffer", "KIB",
         "access lines each thread holds while standard error is slow; beyond them\n"
         "lines are dropped and counted in the log (default 256)",
         count("--access-log-buffer", 4, 1 << 20, c.accessLogBufferKib)},
        {"--without-extensions", nullptr,
         "speak only the base protocol: no favourite edit request, no pictures\n"
         "among the favourites, no search, no upload of tones cut from own files",
         [&c](const char*) -> Result<void> {
             // Each of these tells the service not to announce one extension.
             c.options.announceFavoriteEdit = false;
             c.options.announceSearch = false;
             c.options.announceToneUpload = false;
             return {};
         }},

        CommandLine::heading(
            "\nMail delivery (none without --smtp: messages wait in the outbox):\n"),
        {"--smtp", "URL",
         "send the outbox's messages to this mail server: smtp://HOST:PORT\n"
         "(STARTTLS required) or smtps://HOST:PORT",
         [&c](const char* v) -> Result<void> {
             c.mail.url = v;
             // rfind with position 0 can match only at the start of the text, which makes it a
             // prefix test.
             if (c.mail.url.rfind("smtp://", 0) != 0 && c.mail.url.rfind("smtps://", 0) != 0)
                 return fail("--smtp \"" + c.mail.url +
                             "\" is no smtp://HOST:PORT or smtps://HOST:PORT");
             return {};
         }},
        {"--smtp-insecure", nullptr,
         "allow smtp:// without STARTTLS (a mail server on this machine)", flag(c.mail.insecure)},
        {"--smtp-auth-file", "FILE",
         "user name on the first line, password on the second; read at the start,\n"
         "refused when others may read it",
         text(c.authFile)},
        {"--smtp-ca-file", "FILE",
         "verify the mail server against these certificates instead of the system's",
         text(c.mail.caFile)},
        {"--mail-from", "ADDRESS",
         "envelope sender and From address (default gifts@quilloras.invalid)",
         [&c](const char* v) -> Result<void> {
             if (!Mail::isEmailAddress(v))
                 return fail(std::string("--mail-from \"") + v + "\" is no address");
             c.options.senderAddress = v;
             return {};
         }},
        {"--smtp-remove-sent", nullptr, "remove a delivered message instead of moving it to sent/",
         flag(c.mail.keepSent, false)},
        {"--smtp-retry", "SECONDS",
         "first wait after a temporary failure, doubled each time (default 60)",
         seconds("--smtp-retry", kYear, c.mail.firstRetry)},
        {"--smtp-max-retry", "SECONDS", "longest wait between attempts (default 3600)",
         seconds("--smtp-max-retry", kYear, c.mail.maxRetry)},
        {"--smtp-give-up", "SECONDS",
         "a message not delivered this long after it was queued goes to failed/\n"
         "(default 172800)",
         seconds("--smtp-give-up", kYear, c.mail.giveUpAfter)},
        {"--smtp-timeout", "SECONDS", "longest one delivery may take (default 60)",
         seconds("--smtp-timeout", kWeek, c.mail.timeout)},
        {"--smtp-poll", "SECONDS",
         "how often an idle server looks for messages others queued (default 1)",
         seconds("--smtp-poll", kWeek, c.mail.poll)},

        CommandLine::heading(
            "\nLimits of the HTTP transport (times in seconds, fractions allowed):\n"),
        {"--max-request-line", "BYTES", "longest request line, else 414 (default 8192)",
         count("--max-request-line", 64, 1 << 20, c.limits.maxRequestLine)},
        {"--max-header-bytes", "BYTES", "header fields in all, else 431 (default 16384)",
         count("--max-header-bytes", 64, 1 << 20, c.limits.maxHeaderBytes)},
        {"--max-header-fields", "N", "header fields, else 431 (default 100)",
         count("--max-header-fields", 1, 10000, c.limits.maxHeaderFields)},
        {"--header-timeout", "SECONDS", "whole header after its first byte, else 408 (default 10)",
         seconds("--header-timeout", kWeek, c.limits.headerTimeout)},
        {"--keep-alive-timeout", "SECONDS", "idle wait for the next request (default 5)",
         seconds("--keep-alive-timeout", kWeek, c.limits.keepAliveTimeout)},
        {"--body-timeout", "SECONDS",
         "a body's time, plus its size at --min-body-rate (default 10)",
         seconds("--body-timeout", kWeek, c.limits.bodyTimeout)},
        {"--min-body-rate", "BYTES", "bytes per second a body may be slowest (default 32768)",
         count("--min-body-rate", 1, 1L << 30, c.limits.minBodyRate)},
        {"--max-connections-per-address", "N",
         "beyond it the oldest idle one closes (default 1024)",
         count("--max-connections-per-address", 1, 1000000, c.limits.maxConnectionsPerAddress)},
        {"--max-connections", "N", "in all, likewise (default 10000)",
         count("--max-connections", 1, 1000000, c.limits.maxConnections)},
        {"--max-body-memory", "MIB",
         "bodies being received, at their announced length, in all; an upload\n"
         "beyond it gets 503 (default 128)",
         count("--max-body-memory", 1, 1L << 20, c.limits.maxBodyBytes, 20)},
        {"--max-body-memory-per-address", "MIB", "likewise from one address (default 32)",
         count("--max-body-memory-per-address", 1, 1L << 20, c.limits.maxBodyBytesPerAddress, 20)},
        {"--backlog", "N", "listen backlog (default 4096)",
         count("--backlog", 1, 65535, c.limits.backlog)},
        {"--threads", "N", "threads serving connections (default: one per core)",
         count("--threads", 1, 1024, c.limits.threads)},
        CommandLine::heading(std::string("\n") + UsageLimits::kUsage),
        {"--trusted-proxy", "ADDRESS[,ADDRESS...]", "",
         [&c](const char* v) -> Result<void> {
             // add() is given the same list each time, so the addresses of a repeated option go
             // into one set of proxies.
             if (auto added = c.limits.trustedProxies.add(v); !added)
                 return fail("--trusted-proxy: " + added.error());
             return {};
         }},
    };
    // The limits' own options, described in UsageLimits::kUsage above.
    for (const std::string& name : UsageLimits::optionNames())
        o.push_back({name, "N", "", [&c, name](const char* v) -> Result<void> {
                         // The name is one of the limits' own: taken unless its value is bad.
                         if (auto taken = c.options.limits.takeOption(name, v); !taken)
                             return fail(taken.error());
                         return {};
                     }});
    return o;
}

} // namespace

// Exit status 2 means that the options, or the limits or SMTP auth file they name, are wrong; 1
// that the catalogue, database, log key, address or mail delivery could not be set up; 0 a normal
// end, which includes the help, version and outbox status.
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

    Config config;
    const std::vector<Option> table = serverOptions(config);
    // Built before parsing because both --help and a misspelt option print it.
    const std::string usage = kIntro + CommandLine::help(table);
    const Result<CommandLine::Parsed> parsed = CommandLine::parse(argc, argv, table);
    if (!parsed) {
        const std::string& why = parsed.error();
        // An option misspelt or without its value: the usage with it.
        const bool spelling = why.starts_with("unknown option ") || why.ends_with(" needs a value");
        std::fprintf(stderr, "quilloras-content-server: %s\n%s", why.c_str(),
                     spelling ? usage.c_str() : "");
        return 2;
    }
    if (config.help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (config.version) {
        std::puts("quilloras-content-server " QUILLORAS_VERSION);
        return 0;
    }
    // These are references, so a default filled in below, such as that of db or outbox, is written
    // into config itself.
    auto& host = config.host;
    auto& port = config.port;
    auto& maxUploadKib = config.maxUploadKib;
    auto& quiet = config.quiet;
    auto& accessLogBufferKib = config.accessLogBufferKib;
    auto& db = config.db;
    auto& catalogueDir = config.catalogueDir;
    auto& outbox = config.outbox;
    auto& logKeyFile = config.logKeyFile;
    auto& limitsFile = config.limitsFile;
    auto& dbSettings = config.dbSettings;
    auto& limits = config.limits;
    auto& options = config.options;
    auto& mail = config.mail;
    auto& authFile = config.authFile;
    auto& lifetime = config.lifetime;
    auto& newSubscriberLifetime = config.newSubscriberLifetime;
    auto& maxRecordingKib = config.maxRecordingKib;
    const bool outboxStatus = config.outboxStatus;
    std::string error;

    // The file's limits over the command line's, now and on every SIGHUP.
    const UsageLimits givenLimits = options.limits;
    if (!limitsFile.empty()) {
        // Starts from the command line's values, kept in givenLimits just before this. Each reload
        // starts from that copy again: with 30 on the command line and 20 in the file, removing
        // the line from the file and sending SIGHUP brings back 30.
        if (auto read = readLimitsFile(limitsFile, options.limits); !read) {
            std::fprintf(stderr, "quilloras-content-server: %s\n", read.error().c_str());
            return 2;
        }
    }
    // Everything the server writes (database, outbox) is the users' data: owner only.
    ::umask(077);
    if (db.empty())
        db = (dataHome() / "content.db").string();
    if (outbox.empty()) {
        // For a database file the outbox goes beside it: /srv/q/content.db gives /srv/q/outbox,
        // and a bare content.db gives outbox in the working directory. A PostgreSQL location is no
        // path, so it is tested first.
        const std::filesystem::path file(db);
        outbox = Database::isPostgresLocation(db) ? dataHome() / "outbox"
                 : file.has_parent_path()         ? file.parent_path() / "outbox"
                                                  : std::filesystem::path("outbox");
    }

    // Comes after the outbox default is settled, so that it looks where a server with the same
    // options would write, and before the catalogue and database are opened, which it does not
    // need.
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
        // Captures the pointer store by reference, since the database is opened further down: the
        // callback sees the value at the time of the call, not the null of now.
        mail.recorded = [&store](std::int64_t gift, const std::string& state, int attempts,
                                 const std::string& reply) {
            if (store)
                store->recordDelivery(gift, state, attempts, reply);
        };
        delivery = std::make_unique<MailDelivery>(mail);
        // Has to be set before the service is built from options. The raw pointer holds because
        // delivery is declared before the service and is therefore destroyed after it.
        options.messageQueued = [d = delivery.get()] { d->wake(); };
    } else if (!authFile.empty() || mail.insecure || !mail.caFile.empty()) {
        std::fprintf(stderr, "quilloras-content-server: the SMTP options need --smtp\n");
        return 2;
    }

    auto loaded = Catalogue::load(catalogueDir, true);
    if (!loaded) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", loaded.error().c_str());
        return 1;
    }
    auto catalogue = *loaded;
    auto opened = Database::open(db, dbSettings);
    if (!opened) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", opened.error().c_str());
        return 1;
    }
    std::unique_ptr<Database> database = std::move(opened).value();
    store = database.get();
    options.outbox = outbox;
    // Must come before the two checks below, which compare against it. The default of 2048 KiB
    // gives 2097152 bytes.
    options.maxUploadBytes = static_cast<std::size_t>(maxUploadKib) * 1024;
    // The budget keeps room for the largest write (an upload and its tone); one smaller than
    // that would refuse every write from the start.
    if (options.maxStoreBytes > 0 &&
        options.maxStoreBytes < 4 * static_cast<std::int64_t>(options.maxUploadBytes)) {
        // With the default upload size the least budget is 4 x 2 MiB, or 8388608 bytes: "8M"
        // passes and "7M" ends here.
        std::fprintf(stderr,
                     "quilloras-content-server: --max-store-bytes %lld leaves no room to write: "
                     "give at least 4 x --max-upload (%lld bytes), or 0 for no bound\n",
                     static_cast<long long>(options.maxStoreBytes),
                     4 * static_cast<long long>(options.maxUploadBytes));
        return 2;
    }
    // One address can never use more than the total, so its share is cut to it: --max-body-memory
    // 16 lowers the default share of 32 MiB to 16. After that the share is the smaller of the two,
    // and testing it alone below covers both.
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
    // The cast drops fractions of a second: 90.7 s becomes 90 s.
    options.uploadLifetime = std::chrono::duration_cast<std::chrono::seconds>(lifetime);
    options.newSubscriberLifetime =
        std::chrono::duration_cast<std::chrono::seconds>(newSubscriberLifetime);
    options.maxStoredUploadBytes = static_cast<std::int64_t>(maxRecordingKib) * 1024;
    // Everything in options must be final by now. Being declared after the database it works on,
    // the service is also destroyed before it.
    ContentService service(catalogue, *database, options);
    raiseDescriptorLimit();
    // As many requests may wait for the database at once as there are connections to it.
    limits.databaseThreads = static_cast<unsigned>(dbSettings.poolSize);
    // The wait for a database thread and the wait for a connection share one setting,
    // --db-timeout.
    limits.databaseQueueTimeout = dbSettings.connectTimeout;
    ContentServer server(service, limits);
    server.setAccessLog(!quiet);
    server.setAccessLogOutput(STDERR_FILENO, static_cast<std::size_t>(accessLogBufferKib) * 1024);
    if (!logKeyFile.empty()) {
        std::ifstream in(logKeyFile);
        std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading through the buffer iterators leaves the stream's state as opening set it, so
        // this catches a file that could not be opened. What the file holds, even nothing, is for
        // setTagKey to judge.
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

    // Binding comes before the message and before mail delivery starts. The message can then show
    // the real port when 0 was asked for, and a second server started by mistake on a taken port
    // ends without sending any mail.
    if (auto bound = server.bind(host, static_cast<int>(port)); !bound) {
        std::fprintf(stderr, "quilloras-content-server: %s\n", bound.error().c_str());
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
        // Limits and catalogue are reloaded independently: a bad limits file does not keep the new
        // catalogue out, and a bad catalogue does not undo limits already replaced.
        if (!limitsFile.empty()) {
            UsageLimits next = givenLimits;
            if (auto read = readLimitsFile(limitsFile, next); read) {
                service.reloadLimits(next);
                std::fprintf(stderr, "quilloras-content-server: SIGHUP: limits reloaded from %s\n",
                             limitsFile.c_str());
            } else {
                std::fprintf(stderr,
                             "quilloras-content-server: SIGHUP: the limits were not reloaded, "
                             "those in force stay: %s\n",
                             read.error().c_str());
            }
        }
        auto loaded = Catalogue::load(catalogueDir, true);
        // Gathers both ways to fail, a catalogue that does not load and one the service will not
        // accept, into one result with one message.
        Result<void> replaced = loaded ? service.replaceCatalogue(*loaded) : fail(loaded.error());
        if (!replaced) {
            std::fprintf(stderr,
                         "quilloras-content-server: SIGHUP: the catalogue was not reloaded, the "
                         "one served stays: %s\n",
                         replaced.error().c_str());
            return;
        }
        const auto& next = *loaded;
        std::fprintf(stderr,
                     "quilloras-content-server: SIGHUP: catalogue reloaded from %s (%zu tones, "
                     "%zu pictures)\n",
                     catalogueDir.c_str(), next->tones().size(), next->pictures().size());
    };
    // Written by the main thread and read by the waiter, hence atomic.
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        for (;;) {
            int sig = 0;
            // The signals are blocked in every thread, so one that arrives stays pending until it
            // is taken here. During a reload a stop therefore waits for the reload to end, and
            // several SIGHUPs in that time merge into one, as ordinary signals do not queue.
            sigwait(&signals, &sig);
            // Looked at before the signal itself, so that the SIGTERM main() sends to wake this
            // thread is not reported as a request to stop.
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
    // Serves on the main thread and returns after stop() or when the server ends by itself.
    server.run();
    // Wakes the waiter when the server ended by itself; harmless when a signal ended it.
    finished = true;
    // Must follow the setting of finished and come before join: the flag tells the waiter what
    // this signal means, and a thread's handle stays valid only until it is joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    // Cannot be left to the destructors. Locals go in reverse order, so the database would be
    // destroyed before delivery, while a delivery still under way could record its result there
    // through store.
    if (delivery)
        delivery->stop();
    std::fprintf(stderr, "quilloras-content-server: stopped\n");
    return 0;
}
