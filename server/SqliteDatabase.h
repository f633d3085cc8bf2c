#pragma once

#include "Database.h"

#include <filesystem>
#include <mutex>

struct sqlite3;

/// The server's state in one SQLite file, for one server process. One connection, used under a
/// lock.
///
/// The file is held in exclusive locking mode: the write-ahead log's index lives in memory, so
/// reading needs no new file and keeps working on a full disk.
class SqliteDatabase final : public Database {
  public:
    /// Opens or creates the file (its directory too, owner-only); an error saying why on
    /// failure.
    static Result<std::unique_ptr<SqliteDatabase>> open(const std::filesystem::path& file);
    /// Likewise, waiting at most busyTimeout for a lock another process holds on the file.
    static Result<std::unique_ptr<SqliteDatabase>> open(const std::filesystem::path& file,
                                                        std::chrono::milliseconds busyTimeout);
    ~SqliteDatabase() override;

    std::string createSubscriber(const NewSubscriber& subscriber) override;
    bool subscriberExists(const std::string& id) override;
    void touchSubscriber(const std::string& id) override;
    std::int64_t sweepSubscribers(std::int64_t createdBefore, std::size_t batch) override;
    std::int64_t storeBytes() override;
    std::vector<std::string> listItems(const std::string& subscriber, List list) override;
    bool addListItem(const std::string& subscriber, List list, const std::string& item) override;
    bool removeListItem(const std::string& subscriber, List list, const std::string& item) override;
    std::int64_t balance(const std::string& subscriber) override;
    void addLedger(const LedgerLine& line) override;
    std::int64_t ledgerCount(const std::string& subscriber) override;
    bool hasDebit(const std::string& subscriber, const std::string& item) override;
    Debit debit(const Purchase& purchase) override;
    std::int64_t recordGift(const Gift& gift,
                            const std::function<std::string(std::int64_t)>& writeFile) override;
    std::vector<Gift> gifts(const std::string& subscriber) override;
    void recordDelivery(std::int64_t giftId, const std::string& state, int attempts,
                        const std::string& lastReply) override;
    void recordSurveyAnswer(const std::string& subscriber, int surveyId,
                            const std::string& answer) override;
    void recordFeedback(const std::string& subscriber, int feedbackId,
                        const std::string& text) override;
    std::vector<std::string> feedbackTexts(const std::string& subscriber) override;
    std::vector<std::string> surveyAnswers(const std::string& subscriber) override;
    std::optional<Upload> storeUpload(const std::string& subscriber, int themeId,
                                      const std::string& recording, const std::string& tone,
                                      const UploadQuota& quota) override;
    UploadUsage uploadUsage(const std::string& subscriber) override;
    std::int64_t sweepUploads(std::int64_t storedBefore) override;
    std::optional<Upload> findUpload(const std::string& subscriber,
                                     const UploadKeys& keys) override;
    VoiceTone saveVoiceTone(const std::string& subscriber, const Upload& upload,
                            const std::string& name) override;
    std::optional<VoiceTone> voiceTone(int id) override;
    std::optional<QuotaRefusal> chargeQuotas(const std::vector<QuotaCharge>& charges,
                                             std::int64_t at) override;
    std::int64_t sweepQuotas(std::int64_t before) override;

  private:
    class Transaction;
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    Result<void> exec(const char* sql);
    Result<void> migrate();
    // Called with mutex_ held, alone or inside a transaction.
    bool insertListItem(const std::string& subscriber, List list, const std::string& item);

    /// The one connection's lock; taking it may wait for the store.
    class Lock {
      public:
        void lock() {
            mayWait();
            m_.lock();
        }
        void unlock() { m_.unlock(); }

      private:
        std::mutex m_;
    };
    Lock mutex_;
    sqlite3* db_;
};
