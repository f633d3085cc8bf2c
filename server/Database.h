#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

/// The server's state in one SQLite file: subscribers, their lists, the credit ledger, gifts,
/// answers, feedback, uploads and created voice tones. Every statement binds its values; no
/// text from a request is ever part of SQL. One connection, used under a lock, so request
/// threads may call any operation. What must happen together (a debit and its ledger line, a
/// gift and its file, a voice tone and its list entry) happens in one transaction here.
///
/// The file is held in exclusive locking mode: the write-ahead log's index lives in memory, so
/// reading needs no new file and keeps working on a full disk.
class Database {
  public:
    enum class List { Favourites = 1, OwnItems = 0 };

    struct Upload {
        std::string voiceKey, tempKey;
        int themeId = 0;
        std::string tone; ///< the playable tone made from the recording (WAVE)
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
    };

    /// Opens or creates the file (its directory too, owner-only); nothing, with a reason, on
    /// failure.
    static std::unique_ptr<Database> open(const std::filesystem::path& file, std::string& error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// A new subscriber with a random id nobody can guess, its welcome credits and the default
    /// favourites.
    std::string createSubscriber(const std::string& deviceId, const std::string& appId,
                                 const std::string& versionId, int credits,
                                 const std::vector<int>& favourites);
    bool subscriberExists(const std::string& id);
    void touchSubscriber(const std::string& id);

    /// Item ids of a list, oldest first.
    std::vector<std::string> listItems(const std::string& subscriber, List list);
    /// false when the item was already in the list.
    bool addListItem(const std::string& subscriber, List list, const std::string& item);
    /// false when the item was not in the list.
    bool removeListItem(const std::string& subscriber, List list, const std::string& item);

    std::int64_t balance(const std::string& subscriber);
    /// A credit or another ledger line that moves the balance by amount; a debit goes through
    /// debit() instead.
    void addLedger(const std::string& subscriber, const std::string& item, std::int64_t amount,
                   const std::string& kind, const std::string& type, const std::string& billingType,
                   const std::string& searchText, const std::string& renderText);
    std::int64_t ledgerCount(const std::string& subscriber);
    /// Whether the subscriber has already paid for the item.
    bool hasDebit(const std::string& subscriber, const std::string& item);

    struct Debit {
        enum class Outcome { Charged, AlreadyOwned, NotEnoughCredits } outcome;
        std::int64_t balance = 0; ///< after the debit, or as it stands when refused
    };
    /// Takes price credits for the item and puts it among the own items, in one transaction:
    /// an item is charged once however many requests race for it, and the balance never goes
    /// below 0.
    Debit debit(const std::string& subscriber, const std::string& item, std::int64_t price,
                const std::string& type, const std::string& billingType,
                const std::string& searchText, const std::string& renderText);

    /// Stores a gift together with its file: writeFile gets the gift's id and returns the
    /// file's name, and when it throws (or the row cannot be stored) nothing is kept. The
    /// caller removes the file when this throws after writeFile returned.
    std::int64_t recordGift(const Gift& gift,
                            const std::function<std::string(std::int64_t)>& writeFile);
    std::vector<Gift> gifts(const std::string& subscriber);

    void recordSurveyAnswer(const std::string& subscriber, int surveyId, const std::string& answer);
    void recordFeedback(const std::string& subscriber, int feedbackId, const std::string& text);
    std::vector<std::string> feedbackTexts(const std::string& subscriber);
    std::vector<std::string> surveyAnswers(const std::string& subscriber);

    /// Stores an upload unless the subscriber already holds maxStored recordings; nothing
    /// then.
    std::optional<Upload> storeUpload(const std::string& subscriber, int themeId,
                                      const std::string& recording, const std::string& tone,
                                      std::size_t maxStored);
    std::int64_t uploadCount(const std::string& subscriber);
    /// Deletes the uploads stored before the given time (seconds since the epoch) that never
    /// became a voice tone; returns how many went.
    std::int64_t sweepUploads(std::int64_t storedBefore);
    std::optional<Upload> findUpload(const std::string& subscriber, const std::string& voiceKey,
                                     const std::string& tempKey);
    /// The voice tone made from an upload: created on the first call, renamed on later ones,
    /// in one transaction with its own-items entry.
    VoiceTone saveVoiceTone(const std::string& subscriber, const Upload& upload,
                            const std::string& name);
    std::optional<VoiceTone> voiceTone(int id);

  private:
    class Transaction;
    explicit Database(sqlite3* db) : db_(db) {}
    bool exec(const char* sql, std::string& error);
    bool migrate(std::string& error);
    // Called with mutex_ held, alone or inside a transaction.
    bool insertListItem(const std::string& subscriber, List list, const std::string& item);

    std::mutex mutex_;
    sqlite3* db_;
    // Every request asks whether its subscriber exists; known ones are answered from here.
    std::shared_mutex knownMutex_;
    std::unordered_set<std::string> known_;
};

/// Voice tones get ids in their own range so they never collide with catalogue items.
inline constexpr int kFirstVoiceToneId = 500000000;
