/*
 * Reads the limits from command line options and applies those counted within the process. One
 * table ties each numeric option to its field, and isOption, optionNames and takeOption all walk
 * it. UsageLimiter builds its rate limiters from the finished set and can take new rates while
 * running. It also keeps the set itself under mutex_, for callers that need the other numbers,
 * such as the daily quotas.
 */
#include "UsageLimits.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

using namespace std::chrono_literals;

struct OptionField {
    const char* name;
    // A pointer to member, so one loop can set the field in whichever UsageLimits object
    // takeOption is called on.
    std::int64_t UsageLimits::*field;
    std::int64_t scale; ///< the option's unit in the field's (MiB for byte budgets)
};

// An option missing here is unknown to all three functions below. The help text is separate and
// has to be extended by hand.
const OptionField kOptions[] = {
    {"--gifts-per-hour", &UsageLimits::giftMessagesPerHour, 1},
    {"--gifts-per-day", &UsageLimits::giftMessagesPerDay, 1},
    {"--gifts-per-address-per-hour", &UsageLimits::giftMessagesPerAddressPerHour, 1},
    {"--recipients-per-gift", &UsageLimits::recipientsPerGift, 1},
    {"--messages-per-recipient-per-day", &UsageLimits::messagesPerRecipientPerDay, 1},
    {"--first-contacts-per-address-per-hour", &UsageLimits::firstContactsPerAddressPerHour, 1},
    {"--uploads-per-day", &UsageLimits::uploadsPerDay, 1},
    {"--upload-mib-per-day", &UsageLimits::uploadBytesPerDay, 1024 * 1024},
    {"--answers-per-hour", &UsageLimits::answersPerHour, 1},
    {"--answers-per-address-per-hour", &UsageLimits::answersPerAddressPerHour, 1},
    {"--drawn-pictures-per-address-per-minute", &UsageLimits::drawnPicturesPerAddressPerMinute, 1},
    {"--drawn-picture-cache-mib", &UsageLimits::drawnPictureCacheBytes, 1024 * 1024},
    {"--limiter-keys", &UsageLimits::limiterKeys, 1},
};

RateLimiter::Rate rate(std::int64_t count, std::chrono::milliseconds period) {
    return {static_cast<double>(count), period};
}

} // namespace

// The defaults in brackets are plain text, not read from the fields, so a changed default must be
// changed here too. --trusted-proxy is described here but is not in kOptions, so takeOption
// answers false for it.
const char* const UsageLimits::kUsage =
    "Limits per subscriber and per client address (0: none; \"shared\" ones are counted in the\n"
    "database, so all processes on it agree; the others per process):\n"
    "  --gifts-per-hour N          gift messages (one per recipient) a subscriber sends (20)\n"
    "  --gifts-per-day N           the same in a day, shared (50)\n"
    "  --gifts-per-address-per-hour N  gift messages from one client address (200)\n"
    "  --recipients-per-gift N     recipients of one gift (10)\n"
    "  --messages-per-recipient-per-day N  messages one address or number gets from all\n"
    "                              subscribers in a day, shared (10)\n"
    "  --first-contacts-per-address-per-hour N  new subscribers from one address (300)\n"
    "  --uploads-per-day N         recordings a subscriber uploads in a day, shared (50)\n"
    "  --upload-mib-per-day MIB    their size in a day, shared (64)\n"
    "  --answers-per-hour N        feedback texts and survey answers of a subscriber (30)\n"
    "  --answers-per-address-per-hour N  the same from one client address (300)\n"
    "  --drawn-pictures-per-address-per-minute N  pictures drawn with a text or generated for\n"
    "                              one client address (60); those drawn before are free\n"
    "  --drawn-picture-cache-mib MIB  drawn pictures kept for asking again (64)\n"
    "  --limiter-keys N            subscribers or addresses each limit remembers (65536)\n"
    "  --trusted-proxy ADDRESS[,ADDRESS...]  a proxy (an address or a network, e.g.\n"
    "                              10.0.0.0/8) whose X-Forwarded-For names the client;\n"
    "                              may be given again (default: none, the peer is the client)\n";

bool UsageLimits::isOption(const std::string& name) {
    for (const OptionField& o : kOptions)
        if (name == o.name)
            return true;
    return false;
}

std::vector<std::string> UsageLimits::optionNames() {
    std::vector<std::string> names;
    for (const OptionField& o : kOptions)
        names.emplace_back(o.name);
    return names;
}

// Three outcomes: true when the option was taken, false when the name is not in the table, so that
// the caller may try it elsewhere, and an error when the value is bad. The field changes only in
// the first case. value must not be null.
Result<bool> UsageLimits::takeOption(const std::string& name, const char* value) {
    for (const OptionField& o : kOptions) {
        if (name != o.name)
            continue;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old error would
        // otherwise count against a good number.
        errno = 0;
        const long long v = std::strtoll(value, &end, 10);
        // Applied before scaling: even 1,000,000,000 MiB is about 1.05e15 bytes, well within 64
        // bits.
        const long long most = 1'000'000'000LL;
        // Every limit may be lifted with 0; the table of keys needs room for one at least.
        const long long least = o.field == &UsageLimits::limiterKeys ? 1 : 0;
        // end == value means no digits were found, and a character left at end refuses input such
        // as "10x".
        if (errno != 0 || end == value || *end != '\0' || v < least || v > most)
            return fail(name + " \"" + value + "\" is not a number from " + std::to_string(least) +
                        " to " + std::to_string(most));
        // "64" for a MiB option is stored as 67,108,864 bytes.
        this->*o.field = v * o.scale;
        return true;
    }
    return false;
}

// Each limiter gets its number of keys here, at construction, and its own copy of the clock
// function.
UsageLimiter::UsageLimiter(const UsageLimits& l, RateLimiter::Now now)
    : giftMessages(rate(l.giftMessagesPerHour, 1h), static_cast<std::size_t>(l.limiterKeys), now),
      giftMessagesByAddress(rate(l.giftMessagesPerAddressPerHour, 1h),
                            static_cast<std::size_t>(l.limiterKeys), now),
      firstContacts(rate(l.firstContactsPerAddressPerHour, 1h),
                    static_cast<std::size_t>(l.limiterKeys), now),
      answers(rate(l.answersPerHour, 1h), static_cast<std::size_t>(l.limiterKeys), now),
      answersByAddress(rate(l.answersPerAddressPerHour, 1h),
                       static_cast<std::size_t>(l.limiterKeys), now),
      drawnPictures(rate(l.drawnPicturesPerAddressPerMinute, 1min),
                    static_cast<std::size_t>(l.limiterKeys), now),
      limits_(l) {}

// Changes the rates of the existing limiters instead of building new ones. mutex_ guards limits_
// alone, so it is taken only after the setRate calls.
void UsageLimiter::reload(const UsageLimits& l) {
    giftMessages.setRate(rate(l.giftMessagesPerHour, 1h));
    giftMessagesByAddress.setRate(rate(l.giftMessagesPerAddressPerHour, 1h));
    firstContacts.setRate(rate(l.firstContactsPerAddressPerHour, 1h));
    answers.setRate(rate(l.answersPerHour, 1h));
    answersByAddress.setRate(rate(l.answersPerAddressPerHour, 1h));
    drawnPictures.setRate(rate(l.drawnPicturesPerAddressPerMinute, 1min));
    std::lock_guard lock(mutex_);
    // setRate does not carry the number of keys, so the one from construction is put back and
    // limits() keeps reporting what the limiters were built with.
    const std::int64_t keys = limits_.limiterKeys;
    limits_ = l;
    limits_.limiterKeys = keys;
}

// Returns a copy made under the lock, so the caller works on one consistent set even if a reload
// follows.
UsageLimits UsageLimiter::limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

// Rounds up, so that nobody is told to come back too early: 61 seconds give (61 + 59) / 60 = 2
// minutes, and 3601 give 2 hours. Zero and negative waits read as one second.
std::string retryText(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 1);
    auto unit = [](std::int64_t n, const char* one, const char* many) {
        return "in " + std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (seconds < 60)
        return unit(seconds, "second", "seconds");
    if (seconds < 3600)
        return unit((seconds + 59) / 60, "minute", "minutes");
    return unit((seconds + 3599) / 3600, "hour", "hours");
}
