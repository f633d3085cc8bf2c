/*
 * Keeps subscribers with their lists, credits, gifts, answers, uploads and voice tones, and the
 * quota counts, in one SQLite file over one shared connection. open creates the tables, then
 * migrates an older file, before it hands the object out. From then on a method takes mutex_,
 * opens a Transaction where several steps must stand or fall together, and runs Statements; a
 * failing Statement throws, and the Transaction rolls back as the exception leaves. When
 * uploadFiles() is set, recordings and tones live in files found by voice key while the rows keep
 * their size, so the order of row and file changes matters.
 */
#include "SqliteDatabase.h"

#include "UploadFiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Exclusive locking before the first access keeps the write-ahead log's index in memory: no
// -shm file, so a restart on a full disk can still read. One process owns the file anyway.
const char* const kSchema = R"sql(
PRAGMA locking_mode = EXCLUSIVE;
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS subscribers (
  id TEXT PRIMARY KEY,
  device_id TEXT NOT NULL,
  app_id TEXT NOT NULL,
  version_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  credits INTEGER NOT NULL DEFAULT 0 CHECK (credits >= 0),
  came_back INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS list_items (
  subscriber TEXT NOT NULL REFERENCES subscribers(id),
  list INTEGER NOT NULL,
  item TEXT NOT NULL,
  added_at INTEGER NOT NULL,
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  UNIQUE (subscriber, list, item)
);
CREATE TABLE IF NOT EXISTS ledger (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  subscriber TEXT NOT NULL REFERENCES subscribers(id),
  item TEXT NOT NULL,
  amount INTEGER NOT NULL,
  kind TEXT NOT NULL,
  content_type TEXT NOT NULL,
  billing_type TEXT NOT NULL,
  search_text TEXT NOT NULL,
  render_text TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS gifts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  subscriber TEXT NOT NULL REFERENCES subscribers(id),
  item TEXT NOT NULL,
  sender TEXT NOT NULL,
  recipient TEXT NOT NULL,
  kind INTEGER NOT NULL,
  message TEXT NOT NULL,
  file TEXT NOT NULL DEFAULT '',
  at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS survey_answers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  subscriber TEXT NOT NULL REFERENCES subscribers(id),
  survey_id INTEGER NOT NULL,
  answer TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  subscriber TEXT NOT NULL REFERENCES subscribers(id),
  feedback_id INTEGER NOT NULL,
  text TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS uploads (
  voice_key TEXT PRIMARY KEY,
  temp_key TEXT NOT NULL,
  subscriber TEXT NOT NULL REFERENCES subscribers(id),
  theme_id INTEGER NOT NULL,
  recording BLOB NOT NULL,
  tone BLOB NOT NULL,
  at INTEGER NOT NULL,
  bytes INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS voice_tones (
  id INTEGER PRIMARY KEY,
  subscriber TEXT NOT NULL REFERENCES subscribers(id),
  voice_key TEXT NOT NULL UNIQUE REFERENCES uploads(voice_key),
  theme_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS uploads_by_subscriber ON uploads(subscriber);
)sql";

// Counts against the limits that are kept in the store (Database::chargeQuotas).
const char* const kQuotaSchema = R"sql(
CREATE TABLE IF NOT EXISTS quota_counts (
  scope TEXT NOT NULL,
  key TEXT NOT NULL,
  at INTEGER NOT NULL,
  amount INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS quota_counts_by_key ON quota_counts(scope, key, at);
CREATE INDEX IF NOT EXISTS quota_counts_by_time ON quota_counts(at);
)sql";

// One debit line per subscriber and item: a second charge for the same item cannot be stored.
const char* const kOneDebitPerItem =
    "CREATE UNIQUE INDEX IF NOT EXISTS ledger_one_debit ON ledger(subscriber, item) "
    "WHERE kind = 'debit'";

// A prepared statement that finalises itself; values are bound by position.
class Statement {
  public:
    // Compiles the first statement of sql and no more; scripts of several statements go through
    // exec instead. A failure throws from the constructor, so a Statement that exists is ready to
    // bind.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // Two copies would finalise the same sqlite3_stmt twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLite numbers parameters from 1, so index_ is raised before use: after construction or
    // reset, bind(a).bind(b) fills the first and the second question mark. The calls must follow
    // the order of the marks in the SQL. An empty string is stored as '' and not as NULL, which
    // the NOT NULL columns rely on.
    Statement& bind(const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may change or go
        // away before the statement runs.
        sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(std::int64_t value) {
        sqlite3_bind_int64(stmt_, ++index_, value);
        return *this;
    }
    // An empty string binds a blob of length zero, not NULL, because data() of a std::string is
    // not null. storeUpload needs this: it writes empty blobs into NOT NULL columns when the bytes
    // are kept in a file.
    Statement& bindBlob(const std::string& bytes) {
        sqlite3_bind_blob(stmt_, ++index_, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    /// Ready to run again with new values.
    void reset() {
        // The reset has to come first, since SQLite refuses new bindings on a statement that is
        // still running. Setting index_ back to 0 makes the next bind start at the first parameter
        // again.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        index_ = 0;
    }
    /// true while a row is available.
    bool step() {
        // An INSERT, UPDATE or DELETE ends in SQLITE_DONE at once, so false is the normal answer
        // there and callers ignore it. Anything other than a row or the end throws, which is how
        // errors reach the callers.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
        return false;
    }
    // Reads by length and not up to a zero byte, so it serves for tones as well as for text. The
    // bytes are copied because SQLite's pointer holds only until the next step or reset. NULL and
    // a blob of length zero both come out as an empty string.
    std::string text(int column) const {
        const auto* p = sqlite3_column_blob(stmt_, column);
        const int n = sqlite3_column_bytes(stmt_, column);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
                 : std::string();
    }
    // Columns count from 0, unlike parameters. SQL NULL reads as 0.
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    /// The first column of every row still to come, as text.
    std::vector<std::string> texts() {
        // Bind first, then call this; it runs the statement to its end, so a further use needs
        // reset().
        std::vector<std::string> out;
        while (step())
            out.push_back(text(0));
        return out;
    }

  private:
    // Borrowed from SqliteDatabase, which closes it; needed here for the error text of a failed
    // step.
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    // The position of the last parameter bound; 0 when none is.
    int index_ = 0;
};

} // namespace

// Opens with the statement timeout that a default Settings holds.
Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::filesystem::path& file) {
    return open(file, Settings{}.statementTimeout);
}

// Creates the directory and the file where needed, then sets up and migrates the tables. Failures
// of these steps come back as a Result with a message; no object is handed out unless the schema,
// the quota tables and the migration all succeeded.
Result<std::unique_ptr<SqliteDatabase>>
SqliteDatabase::open(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout) {
    std::error_code ec;
    if (file.has_parent_path() && !std::filesystem::exists(file.parent_path())) {
        // A directory made here holds only this server's data: owner only.
        std::filesystem::create_directories(file.parent_path(), ec);
        // The same ec carries the outcome of both calls, so the check below covers a failure to
        // create the directory as well as one to restrict it.
        if (!ec)
            std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, ec);
        if (ec)
            return fail("cannot create " + file.parent_path().string() + ": " + ec.message());
    }
    // Asked before opening, because SQLITE_OPEN_CREATE makes the file and the answer would then be
    // yes each time.
    const bool created = !std::filesystem::exists(file);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close. SQLite usually
        // hands out a handle even when opening fails, and that handle must be closed too; closing
        // a null one does nothing.
        std::string why = "cannot open the database " + file.string() + ": " +
                          (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return fail(std::move(why));
    }
    // Narrowed to the owner before any table is written. A file that was there already keeps the
    // mode it has.
    if (created)
        ::chmod(file.c_str(), 0600);
    // SQLite takes the timeout as an int of milliseconds. 5000 passes unchanged; anything above
    // 1073741824 (1 << 30) is cut to that, so the cast cannot overflow.
    sqlite3_busy_timeout(db, static_cast<int>(std::min<long long>(busyTimeout.count(), 1 << 30)));
    // From here out owns the connection, and each early return below closes it through the
    // destructor. It stays alive while the error code is read from db.
    std::unique_ptr<SqliteDatabase> out(new SqliteDatabase(db));
    // The tables must exist before migrate looks at their columns. IF NOT EXISTS leaves the tables
    // of an older file as they are, which is why columns added later need migrate.
    Result<void> ready = out->exec(kSchema);
    if (ready)
        ready = out->exec(kQuotaSchema);
    if (ready)
        ready = out->migrate();
    if (!ready) {
        // Each server holds its database for itself: another one has it.
        const int code = sqlite3_errcode(db);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            return fail("the database " + file.string() +
                        " is in use by another content server; stop that one, or give this one "
                        "another --db");
        return fail("cannot set up the database " + file.string() + ": " + ready.error());
    }
    return out;
}

SqliteDatabase::~SqliteDatabase() {
    // SQLite will not close a connection that still has unfinalised statements. Statements are
    // locals of the methods that run them, so none outlives its call.
    sqlite3_close(db_);
}

// Runs the statements of a script in order and stops at the first that fails, leaving the earlier
// ones done and a BEGIN among them open. Rows are ignored, and errors come back as a Result, where
// Statement throws.
Result<void> SqliteDatabase::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is allocated by SQLite: copied first, then given back with sqlite3_free.
        std::string why = message ? message : "unknown error";
        sqlite3_free(message);
        return fail(std::move(why));
    }
    return {};
}

/// BEGIN IMMEDIATE on construction, ROLLBACK unless commit() was called: the write lock is
/// taken first, so what is read inside cannot change before it is written.
class SqliteDatabase::Transaction {
  public:
    // The caller holds mutex_ already: there is one connection, and SQLite refuses a BEGIN inside
    // another transaction. Declaring the lock before the Transaction also makes the rollback run
    // before the unlock. If BEGIN fails the constructor throws, the destructor does not run, and
    // there is nothing to undo.
    explicit Transaction(sqlite3* db) : db_(db) { run("BEGIN IMMEDIATE"); }
    // Reached with open_ still set on an early return as well as on an exception, so a method can
    // refuse by simply returning. The result of ROLLBACK is ignored since a destructor has nobody
    // to tell.
    ~Transaction() {
        if (open_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        // A COMMIT that fails throws here with open_ still true, so the destructor rolls the work
        // back. The flag is cleared only once the commit has succeeded.
        run("COMMIT");
        open_ = false;
    }

  private:
    void run(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
        open_ = true;
    }
    sqlite3* db_;
    bool open_ = false;
};

// Files made before the balance had a column of its own: the column, filled from the ledger.
// Before subscribers were swept and uploads counted in bytes: whether one came back (it started
// again after its first contact), and what an upload holds.
Result<void> SqliteDatabase::migrate() {
    auto hasColumn = [&](const char* table, const char* column) {
        Statement columns(db_, (std::string("PRAGMA table_info(") + table + ")").c_str());
        bool found = false;
        while (columns.step())
            found = found || columns.text(1) == column;
        return found;
    };
    // One step in its own transaction; a failed one is rolled back and reports its own error.
    auto step = [&](const char* sql) {
        // The first error is kept in done before the ROLLBACK, whose own result is dropped. Had
        // BEGIN itself failed, there is no transaction and the ROLLBACK merely fails too.
        Result<void> done = exec(sql);
        if (!done)
            (void)exec("ROLLBACK");
        return done;
    };
    const bool hasCredits = hasColumn("subscribers", "credits");
    // The column and its values are committed together. If the server stopped between them, the
    // next start would find the column, skip this step and leave balances at 0. Ledger lines of 50
    // and -20 give 30; a sum of -10 gives 0, since the CHECK would refuse a negative number; no
    // lines at all give 0 through COALESCE.
    if (!hasCredits) {
        if (auto done = step(
                "BEGIN IMMEDIATE;"
                "ALTER TABLE subscribers ADD COLUMN credits INTEGER NOT NULL DEFAULT 0 "
                "CHECK (credits >= 0);"
                "UPDATE subscribers SET credits = MAX(0, (SELECT COALESCE(SUM(amount), 0) FROM "
                "ledger WHERE ledger.subscriber = subscribers.id));"
                "COMMIT;");
            !done)
            return done;
    }
    if (!hasColumn("subscribers", "came_back")) {
        // The comparison yields 1 or 0: created at 1000 and last seen at 1600 gives 1, both at
        // 1000 gives 0, which leaves that subscriber open to sweepSubscribers.
        if (auto done =
                step("BEGIN IMMEDIATE;"
                     "ALTER TABLE subscribers ADD COLUMN came_back INTEGER NOT NULL DEFAULT 0;"
                     "UPDATE subscribers SET came_back = (last_seen > created_at);"
                     "COMMIT;");
            !done)
            return done;
    }
    // Uploads kept as files count 0 here; they were made before any quota in bytes.
    if (!hasColumn("uploads", "bytes")) {
        if (auto done = step("BEGIN IMMEDIATE;"
                             "ALTER TABLE uploads ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0;"
                             "UPDATE uploads SET bytes = length(recording) + length(tone);"
                             "COMMIT;");
            !done)
            return done;
    }
    // Before gifts were delivered: what became of each one's message.
    if (!hasColumn("gifts", "delivery")) {
        if (auto done =
                step("BEGIN IMMEDIATE;"
                     "ALTER TABLE gifts ADD COLUMN delivery TEXT NOT NULL DEFAULT 'waiting';"
                     "ALTER TABLE gifts ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE gifts ADD COLUMN last_reply TEXT NOT NULL DEFAULT '';"
                     "COMMIT;");
            !done)
            return done;
    }
    // The sweep finds who never came back by the first index, and what they stored by the
    // others: without them every subscriber deleted would scan each table it is named in.
    if (auto indexed = exec(
            "CREATE INDEX IF NOT EXISTS subscribers_never_back ON subscribers(created_at) "
            "WHERE came_back = 0;"
            "CREATE INDEX IF NOT EXISTS ledger_by_subscriber ON ledger(subscriber);"
            "CREATE INDEX IF NOT EXISTS gifts_by_subscriber ON gifts(subscriber);"
            "CREATE INDEX IF NOT EXISTS survey_answers_by_subscriber ON "
            "survey_answers(subscriber);"
            "CREATE INDEX IF NOT EXISTS feedback_by_subscriber ON feedback(subscriber);"
            "CREATE INDEX IF NOT EXISTS voice_tones_by_subscriber ON voice_tones(subscriber);");
        !indexed)
        return indexed;
    // Unlike the steps above, a failure here is printed and does not stop the server from opening
    // the file.
    if (auto unique = exec(kOneDebitPerItem); !unique)
        // Lines charged twice by an older server stop the index; debits stay single anyway,
        // since debit() checks under the write lock.
        std::fprintf(stderr,
                     "quilloras-content-server: the ledger holds an item charged twice "
                     "(%s); kept as it is\n",
                     unique.error().c_str());
    return {};
}

// Stores the subscriber, the opening credit and the first favourites in one transaction, so a
// failure halfway leaves no trace of any of them. The subscriber row goes first because the other
// rows refer to it by foreign key.
std::string SqliteDatabase::createSubscriber(const NewSubscriber& subscriber) {
    const int credits = subscriber.credits;
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    std::string id;
    for (;;) {
        id = randomSubscriberId();
        // OR IGNORE turns an id that is taken into zero changed rows, and the loop then draws
        // another.
        Statement insert(db_, "INSERT OR IGNORE INTO subscribers (id, device_id, app_id, "
                              "version_id, created_at, last_seen, credits) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Credits below 0 are raised to 0 here. OR IGNORE would also skip a row that breaks the
        // CHECK, which would look like a taken id and keep the loop going.
        insert.bind(id)
            .bind(subscriber.deviceId)
            .bind(subscriber.appId)
            .bind(subscriber.versionId)
            .bind(now())
            .bind(now())
            .bind(static_cast<std::int64_t>(std::max(credits, 0)))
            .step();
        if (sqlite3_changes(db_) == 1)
            break;
    }
    // Keeps the ledger in step with the balance: 100 credits give a column of 100 and one 'credit'
    // line of 100 with an empty item. Zero credits write no line.
    if (credits != 0) {
        Statement credit(db_, "INSERT INTO ledger (subscriber, item, amount, kind, content_type, "
                              "billing_type, search_text, "
                              "render_text, at) VALUES (?, '', ?, 'credit', '', '', '', '', ?)");
        credit.bind(id).bind(static_cast<std::int64_t>(credits)).bind(now()).step();
    }
    // The list keeps the order given, through seq. A repeated item is ignored by the UNIQUE
    // constraint, so 7, 9, 7 is stored as 7, 9.
    for (int item : subscriber.favourites) {
        Statement fav(db_, "INSERT OR IGNORE INTO list_items (subscriber, list, item, added_at) "
                           "VALUES (?, ?, ?, ?)");
        fav.bind(id)
            .bind(static_cast<std::int64_t>(List::Favourites))
            .bind(std::to_string(item))
            .bind(now())
            .step();
    }
    transaction.commit();
    return id;
}

// Answers from the remembered ids first, without taking mutex_. Only a yes is remembered, so an id
// that is unknown now is looked up again next time and found once it has been created.
bool SqliteDatabase::subscriberExists(const std::string& id) {
    if (knownSubscribers().contains(id))
        return true;
    bool exists = false;
    {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT 1 FROM subscribers WHERE id = ?");
        exists = s.bind(id).step();
    }
    if (exists)
        knownSubscribers().insert(id);
    return exists;
}

void SqliteDatabase::touchSubscriber(const std::string& id) {
    std::lock_guard lock(mutex_);
    // Only a note of when the subscriber was last seen: a full disk must not stop a start-up.
    try {
        // Setting came_back takes the subscriber out of reach of sweepSubscribers, whose query
        // asks for came_back = 0. An id that does not exist changes no row and is no error.
        Statement s(db_, "UPDATE subscribers SET last_seen = ?, came_back = 1 WHERE id = ?");
        s.bind(now()).bind(id).step();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quilloras-content-server: last seen not noted: %s\n", e.what());
    }
}

// Removes at most batch subscribers who never came back, with all they stored, and returns how
// many. The bound keeps mutex_ and the write lock from being held for long, so a caller repeats
// the call until it returns 0. One created exactly at createdBefore stays.
std::int64_t SqliteDatabase::sweepSubscribers(std::int64_t createdBefore, std::size_t batch) {
    std::vector<std::string> ids, files;
    {
        std::lock_guard lock(mutex_);
        Transaction transaction(db_);
        {
            // In the order of the index: no sort, however many there are.
            Statement s(db_, "SELECT id FROM subscribers WHERE came_back = 0 AND "
                             "created_at < ? ORDER BY created_at LIMIT ?");
            ids = s.bind(createdBefore).bind(static_cast<std::int64_t>(batch)).texts();
        }
        // Leaves through the Transaction's rollback; nothing has been written yet.
        if (ids.empty())
            return 0;
        // The voice keys are collected before the rows are deleted, as afterwards nothing would
        // tell which files belonged to these subscribers.
        if (uploadFiles()) {
            Statement s(db_, "SELECT voice_key FROM uploads WHERE subscriber = ?");
            for (const auto& id : ids) {
                s.reset();
                for (auto& key : s.bind(id).texts())
                    files.push_back(std::move(key));
            }
        }
        // Children first: voice tones before the uploads they name, the subscriber last; each
        // found by its index on the subscriber.
        for (const char* sql :
             {"DELETE FROM list_items WHERE subscriber = ?",
              "DELETE FROM ledger WHERE subscriber = ?", "DELETE FROM gifts WHERE subscriber = ?",
              "DELETE FROM survey_answers WHERE subscriber = ?",
              "DELETE FROM feedback WHERE subscriber = ?",
              "DELETE FROM voice_tones WHERE subscriber = ?",
              "DELETE FROM uploads WHERE subscriber = ?", "DELETE FROM subscribers WHERE id = ?"}) {
            // Prepared once per table and run again for each id; the reset before the first id is
            // harmless.
            Statement s(db_, sql);
            for (const auto& id : ids) {
                s.reset();
                s.bind(id).step();
            }
        }
        transaction.commit();
    }
    // Both clean-ups wait for the commit. Were the files removed first, a failed commit would
    // bring back rows whose recordings are gone. Ids still remembered would make subscriberExists
    // answer yes for a deleted subscriber.
    for (const auto& id : ids)
        knownSubscribers().erase(id);
    for (const auto& key : files)
        uploadFiles()->remove(key);
    return static_cast<std::int64_t>(ids.size());
}

// Adds up the database pages in use, the write-ahead log and, when uploads are kept as files, the
// sizes noted in their rows. With 1000 pages, 200 of them free, and 4096 bytes a page, the first
// part is 800 * 4096 = 3276800.
std::int64_t SqliteDatabase::storeBytes() {
    std::lock_guard lock(mutex_);
    auto pragma = [&](const char* sql) {
        Statement s(db_, sql);
        return s.step() ? s.integer(0) : 0;
    };
    // Pages in use: freed ones are taken again before the file grows.
    std::int64_t bytes = (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) *
                         pragma("PRAGMA page_size");
    // SQLite names the log after the database file with -wal added. A database without a file has
    // an empty name and is passed over; a log that is not there sets ec and adds nothing.
    if (const char* file = sqlite3_db_filename(db_, "main"); file && *file) {
        std::error_code ec;
        const auto wal = std::filesystem::file_size(std::string(file) + "-wal", ec);
        if (!ec)
            bytes += static_cast<std::int64_t>(wal);
    }
    // Without upload files the blobs sit in the pages counted above, and adding them would count
    // them twice.
    if (uploadFiles())
        bytes += pragma("SELECT COALESCE(SUM(bytes), 0) FROM uploads");
    return bytes;
}

// Oldest first, by seq. An item removed and added again gets a new seq and moves to the end.
std::vector<std::string> SqliteDatabase::listItems(const std::string& subscriber, List list) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT item FROM list_items WHERE subscriber = ? AND list = ? ORDER BY seq");
    return s.bind(subscriber).bind(static_cast<std::int64_t>(list)).texts();
}

// Takes no lock and opens no transaction: the caller holds mutex_, and debit and saveVoiceTone
// call it inside their own transaction so that the item appears together with its purchase or
// tone. False means the item was on the list already, where it keeps its place.
bool SqliteDatabase::insertListItem(const std::string& subscriber, List list,
                                    const std::string& item) {
    Statement s(
        db_,
        "INSERT OR IGNORE INTO list_items (subscriber, list, item, added_at) VALUES (?, ?, ?, ?)");
    s.bind(subscriber).bind(static_cast<std::int64_t>(list)).bind(item).bind(now()).step();
    // The count is the connection's, for its latest change, so it has to be read under the same
    // lock and before another statement writes.
    return sqlite3_changes(db_) == 1;
}

bool SqliteDatabase::addListItem(const std::string& subscriber, List list,
                                 const std::string& item) {
    std::lock_guard lock(mutex_);
    return insertListItem(subscriber, list, item);
}

// True when the item was on the list; the UNIQUE constraint allows one row at most.
bool SqliteDatabase::removeListItem(const std::string& subscriber, List list,
                                    const std::string& item) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM list_items WHERE subscriber = ? AND list = ? AND item = ?");
    s.bind(subscriber).bind(static_cast<std::int64_t>(list)).bind(item).step();
    return sqlite3_changes(db_) == 1;
}

// Reads the column kept beside the ledger, without summing the lines. An unknown subscriber has 0.
std::int64_t SqliteDatabase::balance(const std::string& subscriber) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT credits FROM subscribers WHERE id = ?");
    return s.bind(subscriber).step() ? s.integer(0) : 0;
}

// Writes the line and moves the balance in one transaction, so neither can be stored without the
// other. A subscriber that does not exist fails the foreign key and throws.
void SqliteDatabase::addLedger(const LedgerLine& line) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    Statement s(db_, "INSERT INTO ledger (subscriber, item, amount, kind, content_type, "
                     "billing_type, search_text, "
                     "render_text, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(line.subscriber)
        .bind(line.item)
        .bind(line.amount)
        .bind(kindText(line.kind))
        .bind(typeText(line.contentType))
        .bind(typeText(line.billingType))
        .bind(line.searchText)
        .bind(line.renderText)
        .bind(now())
        .step();
    // The balance stops at 0 while the line keeps its full amount: 30 credits and a line of -50
    // leave 0.
    Statement credit(db_, "UPDATE subscribers SET credits = MAX(0, credits + ?) WHERE id = ?");
    credit.bind(line.amount).bind(line.subscriber).step();
    transaction.commit();
}

// Sells an item at most once to a subscriber. Ownership is tested first, so buying again reports
// AlreadyOwned even when the credits would not suffice. Both refusals return before the commit and
// leave nothing changed; a sale takes the credits, writes the debit line and lists the item as one
// step.
Database::Debit SqliteDatabase::debit(const Purchase& purchase) {
    const std::string& subscriber = purchase.subscriber;
    const std::string& item = purchase.item;
    const std::int64_t price = purchase.price;
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    // Runs on the same connection, so it sees changes this transaction has made but not yet
    // committed.
    auto current = [&] {
        Statement s(db_, "SELECT credits FROM subscribers WHERE id = ?");
        return s.bind(subscriber).step() ? s.integer(0) : 0;
    };
    {
        Statement owned(db_, "SELECT 1 FROM ledger WHERE subscriber = ? AND item = ? AND "
                             "kind = 'debit'");
        if (owned.bind(subscriber).bind(item).step())
            return {Debit::Outcome::AlreadyOwned, current()};
    }
    // Test and subtraction are one statement: 30 credits at a price of 20 become 10, while a price
    // of 40 matches no row and changes nothing. An unknown subscriber matches no row either and is
    // reported as NotEnoughCredits with 0. A price of 0 passes and is recorded, so the item counts
    // as owned afterwards.
    Statement take(db_, "UPDATE subscribers SET credits = credits - ? WHERE id = ? AND "
                        "credits >= ?");
    take.bind(price).bind(subscriber).bind(price).step();
    if (sqlite3_changes(db_) != 1)
        return {Debit::Outcome::NotEnoughCredits, current()};
    Statement line(db_, "INSERT INTO ledger (subscriber, item, amount, kind, content_type, "
                        "billing_type, search_text, render_text, at) "
                        "VALUES (?, ?, ?, 'debit', ?, ?, ?, ?, ?)");
    // The price goes in negated, a price of 20 as -20, so that the amounts of a subscriber's lines
    // add up to the balance.
    line.bind(subscriber)
        .bind(item)
        .bind(-price)
        .bind(std::to_string(purchase.contentType))
        .bind(std::to_string(purchase.billingType))
        .bind(purchase.searchText)
        .bind(purchase.renderText)
        .bind(now())
        .step();
    insertListItem(subscriber, List::OwnItems, item);
    // Read after the subtraction and still under the lock: this is what remains after this
    // purchase, with no other one mixed in.
    const std::int64_t left = current();
    transaction.commit();
    return {Debit::Outcome::Charged, left};
}

std::int64_t SqliteDatabase::ledgerCount(const std::string& subscriber) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT COUNT(*) FROM ledger WHERE subscriber = ?");
    // COUNT(*) yields a row even for a subscriber without lines, so the step needs no check.
    s.bind(subscriber).step();
    return s.integer(0);
}

// Holds for the moment of the call. debit() repeats the test inside its transaction and does not
// depend on an earlier answer from here.
bool SqliteDatabase::hasDebit(const std::string& subscriber, const std::string& item) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT 1 FROM ledger WHERE subscriber = ? AND item = ? AND kind = 'debit'");
    return s.bind(subscriber).bind(item).step();
}

// Stores the gift first to settle its id, then passes that id to writeFile and notes the file name
// it returns. If writeFile throws, the gift is rolled back. It runs with mutex_ held and the
// transaction open, so calls from other threads that need the mutex wait for it.
std::int64_t SqliteDatabase::recordGift(const Gift& g,
                                        const std::function<std::string(std::int64_t)>& writeFile) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    std::int64_t id = 0;
    // An id already in use changes no row and another is drawn. A missing subscriber does not
    // loop: OR IGNORE does not cover foreign keys, so that insert throws.
    do {
        id = randomGiftId();
        Statement s(db_, "INSERT OR IGNORE INTO gifts (id, subscriber, item, sender, recipient, "
                         "kind, message, file, at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(id)
            .bind(g.subscriber)
            .bind(g.item)
            .bind(g.sender)
            .bind(g.recipient)
            .bind(static_cast<std::int64_t>(g.kind))
            .bind(g.message)
            .bind(g.file)
            .bind(now())
            .step();
    } while (sqlite3_changes(db_) != 1);
    const std::string file = writeFile(id);
    Statement named(db_, "UPDATE gifts SET file = ? WHERE id = ?");
    named.bind(file).bind(id).step();
    transaction.commit();
    return id;
}

std::vector<Database::Gift> SqliteDatabase::gifts(const std::string& subscriber) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT subscriber, item, sender, recipient, kind, message, file, delivery, "
                     "attempts, last_reply FROM gifts WHERE subscriber = ? ORDER BY id");
    s.bind(subscriber);
    std::vector<Gift> out;
    // The values are handed over in the order of Gift's members, which is not the column order:
    // kind is column 4 but comes after message and file. A change to the SELECT has to be matched
    // by these numbers.
    while (s.step())
        out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(5), s.text(6),
                       static_cast<int>(s.integer(4)), s.text(7), static_cast<int>(s.integer(8)),
                       s.text(9)});
    return out;
}

// Overwrites the last known state. attempts replaces the stored number and is not added to it; an
// unknown gift id changes nothing.
void SqliteDatabase::recordDelivery(std::int64_t giftId, const std::string& state, int attempts,
                                    const std::string& lastReply) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE gifts SET delivery = ?, attempts = ?, last_reply = ? WHERE id = ?");
    s.bind(state).bind(static_cast<std::int64_t>(attempts)).bind(lastReply).bind(giftId).step();
}

// Each call adds a row, so answering the same survey twice keeps both answers.
void SqliteDatabase::recordSurveyAnswer(const std::string& subscriber, int surveyId,
                                        const std::string& answer) {
    std::lock_guard lock(mutex_);
    Statement s(
        db_, "INSERT INTO survey_answers (subscriber, survey_id, answer, at) VALUES (?, ?, ?, ?)");
    s.bind(subscriber).bind(static_cast<std::int64_t>(surveyId)).bind(answer).bind(now()).step();
}

void SqliteDatabase::recordFeedback(const std::string& subscriber, int feedbackId,
                                    const std::string& text) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "INSERT INTO feedback (subscriber, feedback_id, text, at) VALUES (?, ?, ?, ?)");
    s.bind(subscriber).bind(static_cast<std::int64_t>(feedbackId)).bind(text).bind(now()).step();
}

// In the order they were given, as AUTOINCREMENT ids only grow.
std::vector<std::string> SqliteDatabase::feedbackTexts(const std::string& subscriber) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT text FROM feedback WHERE subscriber = ? ORDER BY id");
    return s.bind(subscriber).texts();
}

std::vector<std::string> SqliteDatabase::surveyAnswers(const std::string& subscriber) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT answer FROM survey_answers WHERE subscriber = ? ORDER BY id");
    return s.bind(subscriber).texts();
}

// Returns nothing when the quota refuses the upload; other failures throw. The quota is tested
// under the same lock as the insert, so two uploads at once cannot both take the last room.
std::optional<Database::Upload> SqliteDatabase::storeUpload(const std::string& subscriber,
                                                            int themeId,
                                                            const std::string& recording,
                                                            const std::string& tone,
                                                            const UploadQuota& quota) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    // Goes into the bytes column wherever the data ends up: a recording of 30000 bytes and a tone
    // of 12000 count as 42000, in the row or in a file.
    const std::size_t size = recording.size() + tone.size();
    {
        Statement held(db_, "SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM uploads WHERE "
                            "subscriber = ?");
        held.bind(subscriber).step();
        if (!fits({held.integer(0), held.integer(1)}, size, quota))
            return std::nullopt;
    }
    Upload u{randomKey('V'), randomKey('T'), themeId, tone};
    const UploadFiles* files = uploadFiles();
    // The file is written before the row is committed, so a committed row has its file. If writing
    // fails, the exception rolls back a transaction that has changed nothing.
    if (files)
        if (auto put = files->put(u.voiceKey, recording, tone); !put)
            throw std::runtime_error(put.error());
    try {
        Statement s(db_, "INSERT INTO uploads (voice_key, temp_key, subscriber, theme_id, "
                         "recording, tone, at, bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // With upload files both blobs are stored empty. findUpload and voiceTone take an empty
        // tone as the sign to read the file.
        s.bind(u.voiceKey)
            .bind(u.tempKey)
            .bind(subscriber)
            .bind(static_cast<std::int64_t>(themeId))
            .bindBlob(files ? std::string() : recording)
            .bindBlob(files ? std::string() : tone)
            .bind(now())
            .bind(static_cast<std::int64_t>(size))
            .step();
        transaction.commit();
    } catch (...) {
        // Without a row nothing would lead to the file again, so it is removed before the error
        // goes on.
        if (files)
            files->remove(u.voiceKey);
        throw;
    }
    return u;
}

// The same count and sum that storeUpload measures against the quota; 0 and 0 for a subscriber
// without uploads.
Database::UploadUsage SqliteDatabase::uploadUsage(const std::string& subscriber) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM uploads WHERE subscriber = ?");
    s.bind(subscriber).step();
    return {s.integer(0), s.integer(1)};
}

// Deletes uploads older than storedBefore unless a voice tone was made from them: voiceTone still
// reads its sound from the upload, and the foreign key would refuse the delete. Returns the number
// of rows removed.
std::int64_t SqliteDatabase::sweepUploads(std::int64_t storedBefore) {
    std::lock_guard lock(mutex_);
    // Under the lock nothing changes between the two.
    std::vector<std::string> keys;
    // Must use the same condition as the DELETE below, or files and rows would no longer match.
    if (uploadFiles()) {
        Statement doomed(db_, "SELECT voice_key FROM uploads WHERE at < ? AND voice_key NOT IN "
                              "(SELECT voice_key FROM voice_tones)");
        doomed.bind(storedBefore);
        while (doomed.step())
            keys.push_back(doomed.text(0));
    }
    Statement s(db_, "DELETE FROM uploads WHERE at < ? AND voice_key NOT IN "
                     "(SELECT voice_key FROM voice_tones)");
    s.bind(storedBefore).step();
    const std::int64_t removed = sqlite3_changes(db_);
    // Files go after their rows: if the DELETE throws, no file has been touched.
    for (const auto& key : keys)
        uploadFiles()->remove(key);
    return removed;
}

// The subscriber and both keys must match the same row; otherwise the result is empty, with no
// hint as to which one was wrong.
std::optional<Database::Upload> SqliteDatabase::findUpload(const std::string& subscriber,
                                                           const UploadKeys& keys) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT voice_key, temp_key, theme_id, tone FROM uploads WHERE subscriber = ? "
                     "AND voice_key = ? "
                     "AND temp_key = ?");
    s.bind(subscriber).bind(keys.voiceKey).bind(keys.tempKey);
    if (!s.step())
        return std::nullopt;
    Upload u{s.text(0), s.text(1), static_cast<int>(s.integer(2)), s.text(3)};
    // Decided row by row, so uploads stored in the database keep working after upload files are
    // switched on. A file that cannot be read throws, so the caller is not handed an empty tone.
    if (u.tone.empty() && uploadFiles()) {
        auto stored = uploadFiles()->tone(u.voiceKey);
        if (!stored)
            throw std::runtime_error(stored.error());
        u.tone = std::move(*stored);
    }
    return u;
}

// An upload becomes one voice tone at most. Saving it a second time changes the name and returns
// the id it already has; the first time, a new id is drawn and the tone is put on the subscriber's
// own items.
Database::VoiceTone SqliteDatabase::saveVoiceTone(const std::string& subscriber,
                                                  const Upload& upload, const std::string& name) {
    std::lock_guard lock(mutex_);
    Transaction transaction(db_);
    {
        Statement find(db_, "SELECT id FROM voice_tones WHERE voice_key = ?");
        if (find.bind(upload.voiceKey).step()) {
            const auto id = find.integer(0);
            Statement rename(db_, "UPDATE voice_tones SET name = ? WHERE id = ?");
            rename.bind(name).bind(id).step();
            transaction.commit();
            return {static_cast<int>(id), subscriber, name, upload.themeId, upload.tone};
        }
    }
    // The write lock is held, so the voice key cannot be taken meanwhile: a refused insert
    // met an id already given.
    std::int64_t id = 0;
    do {
        id = randomVoiceToneId();
        Statement insert(db_, "INSERT OR IGNORE INTO voice_tones (id, subscriber, voice_key, "
                              "theme_id, name, at) VALUES (?, ?, ?, ?, ?, ?)");
        insert.bind(id)
            .bind(subscriber)
            .bind(upload.voiceKey)
            .bind(static_cast<std::int64_t>(upload.themeId))
            .bind(name)
            .bind(now())
            .step();
    } while (sqlite3_changes(db_) != 1);
    // Part of the same transaction, so a tone is not stored without appearing on the list. The
    // list holds items as text, hence to_string.
    insertListItem(subscriber, List::OwnItems, std::to_string(id));
    transaction.commit();
    return {static_cast<int>(id), subscriber, name, upload.themeId, upload.tone};
}

// The sound is kept with the upload, not with the voice tone, so the two are joined by voice key.
// An unknown id gives an empty result.
std::optional<Database::VoiceTone> SqliteDatabase::voiceTone(int id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT v.id, v.subscriber, v.name, v.theme_id, u.tone, u.voice_key "
                     "FROM voice_tones v JOIN uploads u ON u.voice_key = v.voice_key "
                     "WHERE v.id = ?");
    s.bind(static_cast<std::int64_t>(id));
    if (!s.step())
        return std::nullopt;
    VoiceTone v{static_cast<int>(s.integer(0)), s.text(1), s.text(2),
                static_cast<int>(s.integer(3)), s.text(4)};
    if (v.tone.empty() && uploadFiles()) {
        // Column 5 is selected for this read alone, and s still stands on the row here; a further
        // step would lose it.
        auto stored = uploadFiles()->tone(s.text(5));
        if (!stored)
            throw std::runtime_error(stored.error());
        v.tone = std::move(*stored);
    }
    return v;
}

// Charges all groups or none. The first loop tests each group and the second writes, both under
// one write lock, so the counts cannot change in between. If the second of two groups is over its
// limit, the first is not charged either. An empty result means everything was charged.
std::optional<Database::QuotaRefusal>
SqliteDatabase::chargeQuotas(const std::vector<QuotaCharge>& charges, std::int64_t at) {
    const auto groups = groupQuotaCharges(charges);
    // Nothing to charge, so neither the lock nor a transaction is taken.
    if (groups.empty())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    for (const QuotaGroup& g : groups) {
        // Drops what has left the window, so that the rows read next are those that still count.
        // At 1000 with a window of 60 seconds, counts from 940 and before go and one from 941
        // stays.
        Statement expired(db_, "DELETE FROM quota_counts WHERE scope = ? AND key = ? AND at <= ?");
        expired.bind(g.scope).bind(g.key).bind(at - g.windowSeconds).step();
        Statement s(db_, "SELECT at, amount FROM quota_counts WHERE scope = ? AND key = ? "
                         "ORDER BY at");
        s.bind(g.scope).bind(g.key);
        std::vector<std::pair<std::int64_t, std::int64_t>> counted;
        while (s.step())
            counted.emplace_back(s.integer(0), s.integer(1));
        // Gets the remaining counts oldest first. A value is the wait passed on in the refusal,
        // together with the charge that caused it.
        if (const auto wait = quotaWait(g, counted, at))
            return QuotaRefusal{g.charge, *wait}; // rolled back: nothing counted
    }
    for (const QuotaGroup& g : groups) {
        Statement s(db_, "INSERT INTO quota_counts (scope, key, at, amount) VALUES (?, ?, ?, ?)");
        s.bind(g.scope).bind(g.key).bind(at).bind(g.amount).step();
    }
    t.commit();
    return std::nullopt;
}

// Clears counts of keys that are not charged again, since chargeQuotas tidies just the keys it is
// given. before must lie at least the longest window in the past, or counts that still matter
// would be lost.
std::int64_t SqliteDatabase::sweepQuotas(std::int64_t before) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM quota_counts WHERE at < ?");
    s.bind(before).step();
    return sqlite3_changes(db_);
}
