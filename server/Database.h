#pragma once

#include "KnownSubscribers.h"
#include "Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class UploadFiles;

/// The server's state: subscribers, their lists, the credit ledger, gifts, answers, feedback,
/// uploads and created voice tones. Two stores implement it, an SQLite file for one process
/// (SqliteDatabase) and a PostgreSQL database any number of processes share
/// (PostgresDatabase); open() picks one from where the state is to live, and the service never
/// knows which it talks to.
///
/// Every statement binds its values; no text from a request is ever part of SQL. Any thread may
/// call any operation. What must happen together (a debit and its ledger line, a gift and its
/// file, a voice tone and its list entry) happens in one transaction, and holds however many
/// requests race for it in however many processes. An operation that cannot reach its store
/// throws; it never reports a success it did not store.
class Database {
  public:
    enum class List { Favourites = 1, OwnItems = 0 };

    struct Upload {
        std::string voiceKey, tempKey;
        int themeId = 0;
        std::string tone; ///< the playable tone made from the recording (WAVE)
    };
    /// The two keys an upload's reply gave the client, by which it names the recording.
    struct UploadKeys {
        std::string voiceKey = std::string(), tempKey = std::string();
    };
    struct VoiceTone {
        int id = 0;
        std::string owner, name;
        int themeId = 0;
        std::string tone;
    };
    struct Gift {
        std::string subscriber, item, sender, recipient, message, file;
        int kind = 0;
        /// What became of its message: "waiting", "sent" or "failed", after how many attempts,
        /// and the mail server's last reply.
        std::string delivery = "waiting";
        int attempts = 0;
        std::string lastReply = std::string();
    };
    /// What one subscriber may hold of uploads, named or not: recordings, and bytes (the
    /// recording and the tone made of it together).
    struct UploadQuota {
        std::size_t maxCount = 100;
        std::int64_t maxBytes = std::int64_t{50} * 1024 * 1024;
    };
    struct UploadUsage {
        std::int64_t count = 0, bytes = 0;
    };
    /// Whether an upload of these sizes fits the quota beside what is held.
    static bool fits(const UploadUsage& held, std::size_t bytes, const UploadQuota& quota) {
        return held.count < static_cast<std::int64_t>(quota.maxCount) &&
               held.bytes + static_cast<std::int64_t>(bytes) <= quota.maxBytes;
    }
    struct Debit {
        enum class Outcome { Charged, AlreadyOwned, NotEnoughCredits } outcome;
        std::int64_t balance = 0; ///< after the debit, or as it stands when refused
    };
    /// What the client told of itself at first contact, and what a new subscriber starts with.
    struct NewSubscriber {
        std::string deviceId = std::string(), appId = std::string(), versionId = std::string();
        int credits = 0; ///< the welcome credits (a ledger line when not 0)
        std::vector<int> favourites = std::vector<int>();
    };
    /// A ledger line other than a debit. The content and billing types are the client's
    /// numbers for a line about an item; a line about no item has neither.
    struct LedgerLine {
        enum class Kind { Credit, Refund };
        std::string subscriber = std::string();
        std::string item = std::string(); ///< empty: about no item
        std::int64_t amount = 0;
        Kind kind = Kind::Credit;
        std::optional<int> contentType = std::nullopt, billingType = std::nullopt;
        std::string searchText = std::string(), renderText = std::string();
    };
    /// One item bought: its price and what the client said of it (its content type, its
    /// billing type, and the texts searched for and drawn on it).
    struct Purchase {
        std::string subscriber = std::string(), item = std::string();
        std::int64_t price = 0;
        int contentType = 0;
        int billingType = -1;
        std::string searchText = std::string(), renderText = std::string();
    };

    struct Settings {
        /// Connections one process keeps open to a database server.
        std::size_t poolSize = 8;
        /// How long a request waits for a free connection, or for the database server to
        /// answer a new one, before it fails.
        std::chrono::milliseconds connectTimeout{5000};
        /// The longest one statement may take, waiting for locks included; beyond it the
        /// statement fails (PostgreSQL's statement_timeout, and as long again on this side for
        /// a database server that does not answer at all; SQLite's busy time-out).
        std::chrono::milliseconds statementTimeout{5000};
        /// When set, uploads (the recording and its tone) are files in this directory, which
        /// processes on several machines may share, and the rows hold no bytes.
        std::filesystem::path uploadsDirectory;
        /// Subscriber ids a process remembers as known (KnownSubscribers).
        std::size_t knownSubscribers = 100000;
    };

    /// A PostgreSQL connection string ("postgresql://user@host/db" or "host=... dbname=...")
    /// opens the shared store; anything else is the path of an SQLite file, created with its
    /// directory (owner-only) when missing. An error saying why on failure. A PostgreSQL
    /// server that cannot be reached yet still gives a store: its requests fail until it can.
    static Result<std::unique_ptr<Database>> open(const std::string& location,
                                                  const Settings& settings);
    static Result<std::unique_ptr<Database>> open(const std::string& location) {
        return open(location, Settings{});
    }
    /// Whether open() takes the location for a PostgreSQL connection string.
    static bool isPostgresLocation(const std::string& location);
    /// The location as a log may show it: a connection string without its password.
    static std::string describe(const std::string& location);

    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// A new subscriber with a random id nobody can guess, its welcome credits and the default
    /// favourites.
    virtual std::string createSubscriber(const NewSubscriber& subscriber) = 0;
    virtual bool subscriberExists(const std::string& id) = 0;
    /// Whether the subscriber is known from memory alone (subscriberExists found it before):
    /// never waits for the store, so a thread that must not block may ask. false says nothing.
    bool knownSubscriber(const std::string& id) { return known_.contains(id); }
    /// Notes when the subscriber was last seen, and that it came back after its first contact;
    /// never throws (a start-up must not fail on it).
    virtual void touchSubscriber(const std::string& id) = 0;
    /// Deletes up to batch of the subscribers made before the given time (seconds since the
    /// epoch) that never came back, with everything they stored (uploads and their files
    /// included), in one transaction; returns how many went (fewer than batch: no more are
    /// due).
    virtual std::int64_t sweepSubscribers(std::int64_t createdBefore, std::size_t batch) = 0;
    /// Bytes the store takes on disk: the database, and the upload files when there are any.
    virtual std::int64_t storeBytes() = 0;

    /// Item ids of a list, oldest first.
    virtual std::vector<std::string> listItems(const std::string& subscriber, List list) = 0;
    /// false when the item was already in the list.
    virtual bool addListItem(const std::string& subscriber, List list, const std::string& item) = 0;
    /// false when the item was not in the list.
    virtual bool removeListItem(const std::string& subscriber, List list,
                                const std::string& item) = 0;

    virtual std::int64_t balance(const std::string& subscriber) = 0;
    /// A credit or another ledger line that moves the balance by amount (never below 0); a
    /// debit goes through debit() instead.
    virtual void addLedger(const LedgerLine& line) = 0;
    virtual std::int64_t ledgerCount(const std::string& subscriber) = 0;
    /// Whether the subscriber has already paid for the item.
    virtual bool hasDebit(const std::string& subscriber, const std::string& item) = 0;

    /// Takes price credits for the item and puts it among the own items, in one transaction:
    /// an item is charged once however many requests race for it, and the balance never goes
    /// below 0.
    virtual Debit debit(const Purchase& purchase) = 0;

    /// Stores a gift together with its file: writeFile gets the gift's id and returns the
    /// file's name, and when it throws (or the row cannot be stored) nothing is kept. The
    /// caller removes the file when this throws after writeFile returned.
    virtual std::int64_t recordGift(const Gift& gift,
                                    const std::function<std::string(std::int64_t)>& writeFile) = 0;
    virtual std::vector<Gift> gifts(const std::string& subscriber) = 0;
    /// Notes what became of a gift's message after an attempt to deliver it; a gift this store
    /// does not hold (one of another store sharing the outbox) is no error.
    virtual void recordDelivery(std::int64_t giftId, const std::string& state, int attempts,
                                const std::string& lastReply) = 0;

    virtual void recordSurveyAnswer(const std::string& subscriber, int surveyId,
                                    const std::string& answer) = 0;
    virtual void recordFeedback(const std::string& subscriber, int feedbackId,
                                const std::string& text) = 0;
    virtual std::vector<std::string> feedbackTexts(const std::string& subscriber) = 0;
    virtual std::vector<std::string> surveyAnswers(const std::string& subscriber) = 0;

    /// Stores an upload unless it would take the subscriber past its quota; nothing then.
    virtual std::optional<Upload> storeUpload(const std::string& subscriber, int themeId,
                                              const std::string& recording, const std::string& tone,
                                              const UploadQuota& quota) = 0;
    /// What the subscriber holds of uploads, named or not.
    virtual UploadUsage uploadUsage(const std::string& subscriber) = 0;
    std::int64_t uploadCount(const std::string& subscriber) {
        return uploadUsage(subscriber).count;
    }
    /// Deletes the uploads stored before the given time (seconds since the epoch) that never
    /// became a voice tone; returns how many went.
    virtual std::int64_t sweepUploads(std::int64_t storedBefore) = 0;
    virtual std::optional<Upload> findUpload(const std::string& subscriber,
                                             const UploadKeys& keys) = 0;
    /// The voice tone made from an upload: created on the first call, renamed on later ones,
    /// in one transaction with its own-items entry.
    virtual VoiceTone saveVoiceTone(const std::string& subscriber, const Upload& upload,
                                    const std::string& name) = 0;
    virtual std::optional<VoiceTone> voiceTone(int id) = 0;

    /// One count against a limit that every process sharing the store must agree on (a
    /// recipient's messages in a day from all subscribers, a subscriber's uploads in a day).
    struct QuotaCharge {
        std::string scope; ///< what is counted ("gift-messages", "recipient", ...)
        std::string key;   ///< whose: a subscriber id, an address
        std::int64_t amount = 1;
        std::int64_t limit = 0;             ///< most in any window; 0 or less: not limited
        std::int64_t windowSeconds = 86400; ///< a window that slides with the time
    };
    struct QuotaRefusal {
        std::size_t charge = 0;      ///< the first charge that did not fit
        std::int64_t retryAfter = 0; ///< seconds until it would (a whole window if never)
    };
    /// Counts every charge at the time `at` (seconds since the epoch), in one transaction and
    /// exactly however many processes charge the same key at once; or, when any of them would
    /// pass its limit within its window, counts none and says which and when to try again.
    /// Charges of one scope and key add up.
    virtual std::optional<QuotaRefusal> chargeQuotas(const std::vector<QuotaCharge>& charges,
                                                     std::int64_t at) = 0;
    /// Forgets the counts made before the time; returns how many went.
    virtual std::int64_t sweepQuotas(std::int64_t before) = 0;

    /// Marks the calling thread, while it lives, as one that must never wait for the store (a
    /// thread serving connections). A debug build stops the program when such a thread asks
    /// the store anything that may wait, so a request run on the wrong thread is found by the
    /// tests rather than by a database that hangs.
    class NoWaiting {
      public:
        NoWaiting() : outer_(std::exchange(forbidden(), true)) {}
        ~NoWaiting() { forbidden() = outer_; }
        NoWaiting(const NoWaiting&) = delete;
        NoWaiting& operator=(const NoWaiting&) = delete;

      private:
        bool outer_;
    };
    /// Called before anything that may wait for the store.
    static void mayWait() {
#ifndef NDEBUG
        if (forbidden())
            waitedWhereForbidden();
#endif
    }

  protected:
    Database() = default;
    /// The ledger's texts of a line's kind and of a type the line may lack (stored empty).
    static const char* kindText(LedgerLine::Kind kind);
    static std::string typeText(std::optional<int> type) {
        return type ? std::to_string(*type) : std::string();
    }
    /// Where uploads are kept as files; nothing when they live in the rows.
    const UploadFiles* uploadFiles() const {
        return uploadFiles_.get();
    }
    /// The ids found in the store lately; a subscriber swept goes from here too.
    KnownSubscribers& knownSubscribers() {
        return known_;
    }

    /// A subscriber id: kSubscriberIdLength characters of a 32-letter alphabet from the
    /// system's random source (130 bits). Ids of older servers (16 digits) stay valid.
    static std::string randomSubscriberId();
    /// An upload's voice or temporary key: the prefix and 24 random hex digits.
    static std::string randomKey(char prefix);
    /// Ids a client sees, drawn at random so that they tell nobody how many there are; the
    /// stores draw again on the rare collision. A gift's is any positive 64-bit number, a
    /// voice tone's is at least kFirstVoiceToneId and fits 32 signed bits.
    static std::int64_t randomGiftId();
    static int randomVoiceToneId();
    /// Bytes from the system's random source (getrandom); throws when it fails.
    static void randomBytes(void* out, std::size_t size);
    /// A uniform number from low to high, both included.
    static std::uint64_t randomNumber(std::uint64_t low, std::uint64_t high);
    /// Seconds since the epoch.
    static std::int64_t now();

    /// The charges of one call, those of one scope and key added up (in the order of their
    /// scope and key, which is also the order their locks are taken in).
    struct QuotaGroup {
        std::size_t charge; ///< the first of them
        std::string scope, key;
        std::int64_t amount, limit, windowSeconds;
    };
    static std::vector<QuotaGroup> groupQuotaCharges(const std::vector<QuotaCharge>& charges);
    /// Whether the group fits beside what its window holds (its counts, oldest first, as time
    /// and amount); if not, the seconds from `at` until enough of them have left the window.
    static std::optional<std::int64_t>
    quotaWait(const QuotaGroup& group,
              const std::vector<std::pair<std::int64_t, std::int64_t>>& counted, std::int64_t at);

  private:
    static bool& forbidden() {
        static thread_local bool forbidden = false;
        return forbidden;
    }
    [[noreturn]] static void waitedWhereForbidden();

    std::unique_ptr<UploadFiles> uploadFiles_;
    KnownSubscribers known_;
};

/// Voice tones get ids in their own range so they never collide with catalogue items.
inline constexpr int kFirstVoiceToneId = 500000000;
/// Characters of a new subscriber id (the protocol carries ids of up to 32).
inline constexpr std::size_t kSubscriberIdLength = 26;
