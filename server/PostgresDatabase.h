#pragma once

#include "Database.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

/// The server's state in a PostgreSQL database, shared by any number of server processes on
/// any number of machines (libpq).
///
/// Each process keeps a pool of connections. Every rule of the store holds across processes
/// under READ COMMITTED: a debit is an insert that a unique index keeps single and an update
/// that only succeeds while the balance covers the price; counts that bound a subscriber are
/// taken under a lock on the subscriber's row. An operation is retried on a serialisation
/// failure or a deadlock, and once on a lost connection when nothing of it can have been
/// committed; a connection lost while committing is reported as a failure, never as a success.
///
/// The schema is created on the first connection and carried forward step by step (a table of
/// applied versions, each step in one transaction), under an advisory lock so that servers
/// starting together do it once.
class PostgresDatabase final : public Database {
  public:
    /// Opens the store at a libpq connection string or URI. A database server that cannot be
    /// reached gives a store all the same (with a note on standard error): its operations fail
    /// until the server answers, and the schema is set up then. An error saying why for a
    /// connection string libpq cannot read or a schema that cannot be set up.
    static Result<std::unique_ptr<PostgresDatabase>> open(const std::string& conninfo,
                                                          const Settings& settings);
    ~PostgresDatabase() override;

    /// The connection string's host, port, database and user, never its password.
    static std::string describe(const std::string& conninfo);
    /// The schema version this server writes; a database at a later one is refused.
    static int schemaVersion();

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
    class Connection;
    class Lease;
    enum class Mode { Read, Transaction };

    PostgresDatabase(std::string conninfo, const Settings& settings);
    /// A connection from the pool, opened when none is idle and the pool is not full; throws
    /// when none comes within the connect timeout.
    Lease acquire();
    void release(Connection* connection);
    /// Closes the idle connections: one found dead means the database server went away, and
    /// the others went with it.
    void dropIdle();
    /// Runs work on a pooled connection, in a transaction or as idempotent reads, with the
    /// retries the class comment describes.
    template <class Work> auto run(Mode mode, Work&& work);
    /// Creates or upgrades the schema on this connection, once per process.
    void ensureSchema(Connection& connection);
    static void migrate(Connection& connection);

    const std::string conninfo_;
    Settings settings_;

    std::mutex poolMutex_;
    std::condition_variable poolFree_;
    std::vector<Connection*> idle_;
    std::size_t open_ = 0;

    std::mutex schemaMutex_;
    std::atomic<bool> schemaReady_{false};
};
