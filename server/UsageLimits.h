#pragma once

#include "RateLimiter.h"
#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// How much one subscriber or one client address may ask of the server. Each is a command-line
/// option (see kUsage); 0 lifts a limit. "Shared" limits are counted in the database, so every
/// process on it agrees on them; the others are token buckets in each process's memory.
struct UsageLimits {
    /// Gift messages (one per recipient): per subscriber in an hour, in a day (shared), per
    /// client address in an hour; recipients of one gift; messages one recipient address gets
    /// in a day from all subscribers (shared).
    std::int64_t giftMessagesPerHour = 20;
    std::int64_t giftMessagesPerDay = 50;
    std::int64_t giftMessagesPerAddressPerHour = 200;
    std::int64_t recipientsPerGift = 10;
    std::int64_t messagesPerRecipientPerDay = 10;
    /// First contacts (new subscribers) per client address in an hour.
    std::int64_t firstContactsPerAddressPerHour = 300;
    /// Uploads per subscriber in a day, and their bytes (shared).
    std::int64_t uploadsPerDay = 50;
    std::int64_t uploadBytesPerDay = 64LL * 1024 * 1024;
    /// Feedback texts and survey answers together, per subscriber and per client address in
    /// an hour.
    std::int64_t answersPerHour = 30;
    std::int64_t answersPerAddressPerHour = 300;
    /// Pictures drawn for a request (a personal text, a generated picture) per client address
    /// in a minute; a picture found among those already drawn costs nothing.
    std::int64_t drawnPicturesPerAddressPerMinute = 60;
    /// Bytes of drawn pictures kept for asking again.
    std::int64_t drawnPictureCacheBytes = 64LL * 1024 * 1024;
    /// Keys (subscribers, addresses) each limit in memory remembers at most.
    std::int64_t limiterKeys = 65536;

    /// Takes "--name" with its value when it is one of ours (true; false when it is not), or an
    /// error saying why its value is not a number in range.
    Result<bool> takeOption(const std::string& name, const char* value);
    /// Whether "--name" is one of ours (and so needs a value).
    static bool isOption(const std::string& name);
    /// Their names, "--" included, in the order of kUsage.
    static std::vector<std::string> optionNames();
    /// The options, for the program's usage text.
    static const char* const kUsage;
};

/// The limits kept in this process's memory, and the numbers of all of them, which a reload
/// may change while requests are served.
class UsageLimiter {
  public:
    explicit UsageLimiter(const UsageLimits& limits, RateLimiter::Now now = {});

    /// New numbers from now on; what each key has spent is kept. The key cap stays what it
    /// was at the start.
    void reload(const UsageLimits& limits);
    UsageLimits limits() const;

    RateLimiter giftMessages;          ///< per subscriber, an hour
    RateLimiter giftMessagesByAddress; ///< per client address, an hour
    RateLimiter firstContacts;         ///< per client address, an hour
    RateLimiter answers;               ///< per subscriber, an hour
    RateLimiter answersByAddress;      ///< per client address, an hour
    RateLimiter drawnPictures;         ///< per client address, a minute

  private:
    mutable std::mutex mutex_;
    UsageLimits limits_;
};

/// "in 5 minutes", "in 2 hours": when a refused request may be made again, rounded up.
std::string retryText(std::int64_t seconds);
