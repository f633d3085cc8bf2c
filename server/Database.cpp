/*
 * Chooses a PostgreSQL or an SQLite store from the form of the location string, opens it and gives
 * it its upload directory and its capacity for known subscribers. The rest is arithmetic and
 * randomness that needs no open store. Ids and keys all draw on randomBytes, which throws rather
 * than hand back a partly filled buffer. Quotas take two steps: groupQuotaCharges merges the
 * charges of a request by scope and key, and quotaWait weighs one such group against the amounts
 * already counted.
 */
#include "Database.h"

#include "PostgresDatabase.h"
#include "SqliteDatabase.h"
#include "UploadFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <sys/random.h>

bool Database::isPostgresLocation(const std::string& location) {
    // A URI, or libpq's keyword=value form: a word, then '=', before any path separator.
    if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0)
        return true;
    std::size_t i = 0;
    while (i < location.size() && location[i] == ' ')
        ++i;
    // The word must start right after the leading spaces and hold only lower-case letters and
    // underscores. "host=db" stops at '=' and is PostgreSQL; "data/store=1.db" stops at '/' and is
    // a file path.
    const std::size_t word = i;
    while (i < location.size() &&
           ((location[i] >= 'a' && location[i] <= 'z') || location[i] == '_'))
        ++i;
    if (i == word)
        return false;
    while (i < location.size() && location[i] == ' ')
        ++i;
    return i < location.size() && location[i] == '=';
}

std::string Database::describe(const std::string& location) {
    return isPostgresLocation(location) ? PostgresDatabase::describe(location) : location;
}

Result<std::unique_ptr<Database>> Database::open(const std::string& location,
                                                 const Settings& settings) {
    std::unique_ptr<Database> db;
    if (isPostgresLocation(location)) {
        auto opened = PostgresDatabase::open(location, settings);
        if (!opened)
            return fail(opened.error());
        db = std::move(opened).value();
    } else {
        auto opened = SqliteDatabase::open(location, settings.statementTimeout);
        if (!opened)
            return fail(opened.error());
        db = std::move(opened).value();
    }
    // With no directory given, uploadFiles_ stays null.
    if (!settings.uploadsDirectory.empty())
        db->uploadFiles_ = std::make_unique<UploadFiles>(settings.uploadsDirectory);
    db->known_.setCapacity(settings.knownSubscribers);
    return db;
}

// Defined here, where UploadFiles.h is included, so that UploadFiles is a complete type when
// uploadFiles_ is destroyed.
Database::~Database() = default;

void Database::randomBytes(void* out, std::size_t size) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        // The kernel's generator, never a seeded one: these bytes are the only credential.
        const ssize_t n = ::getrandom(p, size, 0);
        // A signal may interrupt the call before any byte is written; p and size are unchanged, so
        // the same request is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the system's random source failed");
        // getrandom may deliver fewer bytes than asked, so the loop goes on with what is left.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Both bounds are inclusive, and low must not exceed high.
std::uint64_t Database::randomNumber(std::uint64_t low, std::uint64_t high) {
    const std::uint64_t span = high - low + 1; // 0 when the range is every 64-bit number
    std::uint64_t v = 0;
    if (span == 0) {
        randomBytes(&v, sizeof v);
        return v;
    }
    // Draws that would make the low numbers likelier are drawn again.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // limit is a multiple of span, so each remainder is equally likely below it. With a span of
    // 10, UINT64_MAX ends in 5 and the six highest values are drawn again.
    do
        randomBytes(&v, sizeof v);
    while (v >= limit);
    return low + v % span;
}

std::string Database::randomSubscriberId() {
    // 130 bits as 26 characters of the base32 alphabet in lower case: no separator of the
    // reply stream, nothing a URL must escape, never mistaken for the 16 digits of older ids.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    // One byte makes one character. 256 is a multiple of 32, so the remainder favours no letter;
    // an alphabet of another size could lose that.
    unsigned char bytes[kSubscriberIdLength];
    randomBytes(bytes, sizeof bytes);
    std::string s;
    for (unsigned char b : bytes)
        s.push_back(alphabet[b % 32]);
    return s;
}

// The prefix is followed by 24 hex digits of 4 random bits each, 96 bits in all.
std::string Database::randomKey(char prefix) {
    static const char hex[] = "0123456789abcdef";
    unsigned char bytes[24];
    randomBytes(bytes, sizeof bytes);
    std::string s(1, prefix);
    for (unsigned char b : bytes)
        s.push_back(hex[b % 16]);
    return s;
}

// Starts at 1 and ends at INT64_MAX, so an id is never zero and the cast never turns it negative.
std::int64_t Database::randomGiftId() {
    return static_cast<std::int64_t>(randomNumber(1, INT64_MAX));
}

int Database::randomVoiceToneId() {
    return static_cast<int>(randomNumber(kFirstVoiceToneId, INT32_MAX));
}

const char* Database::kindText(LedgerLine::Kind kind) {
    switch (kind) {
    case LedgerLine::Kind::Credit:
        return "credit";
    case LedgerLine::Kind::Refund:
        return "refund";
    }
    return "credit";
}

std::int64_t Database::now() {
    return static_cast<std::int64_t>(::time(nullptr));
}

// Charges to the same scope and key must be judged together: two of 1 against a limit of 1 would
// each fit alone, but their sum does not. The result is ordered by scope and key, not by the order
// of the charges.
std::vector<Database::QuotaGroup>
Database::groupQuotaCharges(const std::vector<QuotaCharge>& charges) {
    std::map<std::pair<std::string, std::string>, QuotaGroup> groups;
    for (std::size_t i = 0; i < charges.size(); ++i) {
        const QuotaCharge& c = charges[i];
        // A limit of zero or less means no quota applies, and an amount of zero or less charges
        // nothing.
        if (c.limit <= 0 || c.amount <= 0)
            continue;
        // The first charge of a group sets its index, limit and window; later ones add only their
        // amount.
        auto [it, fresh] = groups.try_emplace(
            {c.scope, c.key},
            QuotaGroup{i, c.scope, c.key, 0, c.limit, std::max<std::int64_t>(1, c.windowSeconds)});
        it->second.amount += c.amount;
    }
    std::vector<QuotaGroup> out;
    for (auto& [key, group] : groups)
        out.push_back(std::move(group));
    return out;
}

// Returns nothing when the group fits now, otherwise the seconds until it would. The counted pairs
// (time, amount) must come oldest first. With a limit of 10, a window of 3600, an amount of 4 and
// counts of 5 at 100 and 4 at 200, asking at 1000 finds 13 too many; once the 5 leaves, 8 fits, so
// the wait is 100 + 3600 - 1000 = 2700.
std::optional<std::int64_t>
Database::quotaWait(const QuotaGroup& group,
                    const std::vector<std::pair<std::int64_t, std::int64_t>>& counted,
                    std::int64_t at) {
    std::int64_t used = 0;
    for (const auto& [when, amount] : counted)
        used += amount;
    if (used + group.amount <= group.limit)
        return std::nullopt;
    // Larger than the whole limit, it would not fit even with nothing counted, so no expiry helps
    // and the full window is reported.
    if (group.amount > group.limit)
        return group.windowSeconds;
    // The oldest counts leave first: wait until enough of them have.
    for (const auto& [when, amount] : counted) {
        used -= amount;
        if (used + group.amount <= group.limit)
            return std::max<std::int64_t>(1, when + group.windowSeconds - at);
    }
    return group.windowSeconds;
}

void Database::waitedWhereForbidden() {
    std::fprintf(stderr, "quilloras-content-server: the store was asked on a thread serving "
                         "connections; a request that may wait for it must run on a database "
                         "thread\n");
    // Ends the process at once, so no caller can go on to wait on that thread.
    std::abort();
}
