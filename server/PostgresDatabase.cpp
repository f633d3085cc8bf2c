#include "PostgresDatabase.h"

#include "UploadFiles.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

// The schema, one step per version. A step is never changed once released: a later version
// adds a step. Each runs in one transaction together with the note of its version.
const char* const kMigrations[] = {
    // 1: the tables.
    R"sql(
CREATE TABLE subscribers (
  id text PRIMARY KEY,
  device_id text NOT NULL,
  app_id text NOT NULL,
  version_id text NOT NULL,
  created_at bigint NOT NULL,
  last_seen bigint NOT NULL,
  credits bigint NOT NULL DEFAULT 0 CHECK (credits >= 0)
);
CREATE TABLE list_items (
  seq bigserial PRIMARY KEY,
  subscriber text NOT NULL REFERENCES subscribers(id),
  list integer NOT NULL,
  item text NOT NULL,
  added_at bigint NOT NULL,
  UNIQUE (subscriber, list, item)
);
CREATE TABLE ledger (
  id bigserial PRIMARY KEY,
  subscriber text NOT NULL REFERENCES subscribers(id),
  item text NOT NULL,
  amount bigint NOT NULL,
  kind text NOT NULL,
  content_type text NOT NULL,
  billing_type text NOT NULL,
  search_text text NOT NULL,
  render_text text NOT NULL,
  at bigint NOT NULL
);
CREATE INDEX ledger_by_subscriber ON ledger(subscriber);
CREATE TABLE gifts (
  id bigserial PRIMARY KEY,
  subscriber text NOT NULL REFERENCES subscribers(id),
  item text NOT NULL,
  sender text NOT NULL,
  recipient text NOT NULL,
  kind integer NOT NULL,
  message text NOT NULL,
  file text NOT NULL DEFAULT '',
  at bigint NOT NULL
);
CREATE INDEX gifts_by_subscriber ON gifts(subscriber);
CREATE TABLE survey_answers (
  id bigserial PRIMARY KEY,
  subscriber text NOT NULL REFERENCES subscribers(id),
  survey_id integer NOT NULL,
  answer text NOT NULL,
  at bigint NOT NULL
);
CREATE TABLE feedback (
  id bigserial PRIMARY KEY,
  subscriber text NOT NULL REFERENCES subscribers(id),
  feedback_id integer NOT NULL,
  text text NOT NULL,
  at bigint NOT NULL
);
CREATE TABLE uploads (
  voice_key text PRIMARY KEY,
  temp_key text NOT NULL,
  subscriber text NOT NULL REFERENCES subscribers(id),
  theme_id integer NOT NULL,
  recording bytea NOT NULL,
  tone bytea NOT NULL,
  at bigint NOT NULL
);
CREATE INDEX uploads_by_subscriber ON uploads(subscriber);
CREATE SEQUENCE voice_tone_ids START WITH 500000000;
CREATE TABLE voice_tones (
  id integer PRIMARY KEY,
  subscriber text NOT NULL REFERENCES subscribers(id),
  voice_key text NOT NULL UNIQUE REFERENCES uploads(voice_key),
  theme_id integer NOT NULL,
  name text NOT NULL,
  at bigint NOT NULL
);
)sql",
    // 2: one debit line per subscriber and item, which debit() relies on to charge once.
    "CREATE UNIQUE INDEX ledger_one_debit ON ledger(subscriber, item) WHERE kind = 'debit';",
    // 3: whether a subscriber came back after its first contact (those that never do are
    // swept), and the bytes of an upload (counted in a quota; those kept as files count 0).
    R"sql(
ALTER TABLE subscribers ADD COLUMN came_back boolean NOT NULL DEFAULT false;
UPDATE subscribers SET came_back = last_seen > created_at;
CREATE INDEX subscribers_never_back ON subscribers(created_at) WHERE NOT came_back;
ALTER TABLE uploads ADD COLUMN bytes bigint NOT NULL DEFAULT 0;
UPDATE uploads SET bytes = length(recording) + length(tone);
)sql",
    // 4: counts against the limits all processes share (chargeQuotas).
    R"sql(
CREATE TABLE quota_counts (
  scope text NOT NULL,
  key text NOT NULL,
  at bigint NOT NULL,
  amount bigint NOT NULL
);
CREATE INDEX quota_counts_by_key ON quota_counts(scope, key, at);
CREATE INDEX quota_counts_by_time ON quota_counts(at);
)sql",
    // 5: what a swept subscriber stored is found by index, and so are the rows that would
    // still name it when its own row goes (else each one deleted scans these tables).
    R"sql(
CREATE INDEX survey_answers_by_subscriber ON survey_answers(subscriber);
CREATE INDEX feedback_by_subscriber ON feedback(subscriber);
CREATE INDEX voice_tones_by_subscriber ON voice_tones(subscriber);
)sql",
    // 6: what became of each gift's message (its delivery).
    R"sql(
ALTER TABLE gifts ADD COLUMN delivery text NOT NULL DEFAULT 'waiting';
ALTER TABLE gifts ADD COLUMN attempts integer NOT NULL DEFAULT 0;
ALTER TABLE gifts ADD COLUMN last_reply text NOT NULL DEFAULT '';
)sql",
    // 7: a debit as one statement (debit()): one round trip instead of five. Outcome 0 charged,
    // 1 already owned, 2 not enough credits; the credits after it, or as they stand.
    R"sql(
CREATE FUNCTION quilloras_debit(p_subscriber text, p_item text, p_price bigint, p_type text,
                                p_billing text, p_search text, p_render text, p_at bigint,
                                p_list integer)
RETURNS TABLE (o_outcome integer, o_credits bigint) LANGUAGE plpgsql AS $debit$
DECLARE
  v_line bigint;
  v_left bigint;
BEGIN
  -- The debit line first: a second one for the item waits here until the first ends, then
  -- is not inserted, so the item is charged once.
  INSERT INTO ledger (subscriber, item, amount, kind, content_type, billing_type, search_text,
                      render_text, at)
    VALUES (p_subscriber, p_item, -p_price, 'debit', p_type, p_billing, p_search, p_render, p_at)
    ON CONFLICT (subscriber, item) WHERE kind = 'debit' DO NOTHING
    RETURNING id INTO v_line;
  IF v_line IS NULL THEN
    RETURN QUERY SELECT 1, s.credits FROM subscribers s WHERE s.id = p_subscriber;
    RETURN;
  END IF;
  -- Re-checked on the row's latest version when another debit held it.
  UPDATE subscribers s SET credits = s.credits - p_price
    WHERE s.id = p_subscriber AND s.credits >= p_price
    RETURNING s.credits INTO v_left;
  IF v_left IS NULL THEN
    -- As if the line had never been: a debit of the item waiting for it then goes on.
    DELETE FROM ledger WHERE id = v_line;
    RETURN QUERY SELECT 2, s.credits FROM subscribers s WHERE s.id = p_subscriber;
    RETURN;
  END IF;
  INSERT INTO list_items (subscriber, list, item, added_at)
    VALUES (p_subscriber, p_list, p_item, p_at) ON CONFLICT DO NOTHING;
  RETURN QUERY SELECT 0, v_left;
END
$debit$;
)sql",
};

// Taken by a starting server while it looks at the schema; any 64-bit number of our own.
constexpr long long kSchemaLock = 0x51756c6c53636865LL;

/// A failed statement: its SQLSTATE, and whether the connection went with it.
struct SqlError : std::runtime_error {
    SqlError(const std::string& message, std::string state, bool lost, bool atCommit = false)
        : std::runtime_error(message), state(std::move(state)), lost(lost), atCommit(atCommit) {}
    std::string state;
    bool lost;
    bool atCommit;
    /// The database server answered a new connection by refusing its login.
    bool refused = false;
    /// No answer came within the statement's time: trying again would only wait as long.
    bool timedOut = false;
};

/// One value bound to a statement: text, or bytes sent as binary (bytea).
struct Value {
    // The constructors are implicit so that one braced list can mix strings and numbers. Numbers
    // travel as decimal text, and the server works out the column type.
    Value(const std::string& text) : data(text) {}
    Value(const char* text) : data(text) {}
    Value(std::int64_t n) : data(std::to_string(n)) {}
    Value(int n) : data(std::to_string(n)) {}
    std::string data;
    // The libpq format code: 0 for text, 1 for binary. libpq uses the length passed along only for
    // binary values; a text value ends at its terminating zero.
    int format = 0;
};
// Recordings and tones can hold zero bytes, which would end a text value early, so they are sent
// as binary with their length.
Value bytes(const std::string& b) {
    Value v(b);
    v.format = 1;
    return v;
}

/// The rows of a statement's result.
class Rows {
  public:
    // Takes ownership of the result. A PGresult does not depend on its connection, so Rows may
    // outlive the lease it was read under, as sweepUploads() needs.
    explicit Rows(PGresult* r) : r_(r) {}
    ~Rows() { PQclear(r_); }
    // The source is left with null, on which PQclear does nothing, so the result is freed once.
    Rows(Rows&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    int size() const { return PQntuples(r_); }
    bool empty() const { return size() == 0; }
    // Built from the reported length. An SQL NULL reads as an empty string here and as 0 through
    // integer(), since libpq hands out an empty value for it.
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(r_, row, column),
                           static_cast<std::size_t>(PQgetlength(r_, row, column)));
    }
    std::int64_t integer(int row, int column) const {
        return std::strtoll(PQgetvalue(r_, row, column), nullptr, 10);
    }
    // Results arrive in text form, where PostgreSQL writes a boolean as t or f.
    bool boolean(int row, int column) const { return PQgetvalue(r_, row, column)[0] == 't'; }
    /// One column of every row, as text.
    std::vector<std::string> texts(int column) const {
        std::vector<std::string> out;
        for (int i = 0; i < size(); ++i)
            out.push_back(text(i, column));
        return out;
    }
    /// A bytea column, which comes back in text form ("\x" and hex digits).
    std::string bytea(int row, int column) const {
        std::size_t n = 0;
        unsigned char* p = PQunescapeBytea(
            reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, column)), &n);
        if (!p)
            throw std::runtime_error("database: out of memory");
        // The length comes from n because the decoded bytes may contain zeros.
        std::string out(reinterpret_cast<const char*>(p), n);
        // libpq allocated the buffer, so libpq has to free it; the copy above is what gets
        // returned.
        PQfreemem(p);
        return out;
    }
    /// The number of rows an INSERT, UPDATE or DELETE touched.
    std::int64_t affected() const { return std::strtoll(PQcmdTuples(r_), nullptr, 10); }

  private:
    PGresult* r_;
};

// Makes a libpq message fit one log line: trailing newlines and spaces go, inner newlines become
// spaces. All lines are kept, so "a\nb\n" becomes "a b". Null gives an empty string.
std::string firstLine(const char* message) {
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    for (auto& c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

} // namespace

/// One libpq connection of the pool.
class PostgresDatabase::Connection {
  public:
    /// answerWithin: how long a statement's answer may take to come before the connection is
    /// given up (0: no limit); the database server's own statement_timeout comes first.
    Connection(PGconn* conn, std::chrono::milliseconds answerWithin)
        : conn_(conn), answerWithin_(answerWithin) {
        // Notices (an object that already exists, say) are not the log's business.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// The wait for answers, off while the schema is set up (a migration may take long).
    void limitAnswers(bool on) { limited_ = on; }

    Rows exec(const char* sql, std::initializer_list<Value> values = {}) {
        std::vector<const char*> data;
        std::vector<int> lengths, formats;
        for (const Value& v : values) {
            data.push_back(v.data.data());
            lengths.push_back(static_cast<int>(v.data.size()));
            formats.push_back(v.format);
        }
        const int n = static_cast<int>(data.size());
        // A statement with values is prepared on its first use on this connection and run by
        // name after that: the database server parses and plans it once, not per request.
        const char* name = n > 0 ? prepared(sql, n) : nullptr;
        PGresult* r = nullptr;
        if ((name ? PQsendQueryPrepared(conn_, name, n, data.data(), lengths.data(), formats.data(),
                                        0)
                  : PQsendQueryParams(conn_, sql, n, nullptr, data.data(), lengths.data(),
                                      formats.data(), 0)) == 1)
            r = awaitResult();
        return checked(r);
    }
    /// Several statements, no values (the schema steps).
    void script(const char* sql) {
        PGresult* r = PQexec(conn_, sql);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        PQclear(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw SqlError("database: " + firstLine(PQerrorMessage(conn_)), "", !healthy());
    }
    void begin() {
        exec("BEGIN");
        inTransaction_ = true;
    }
    void commit() {
        inTransaction_ = false;
        try {
            exec("COMMIT");
        } catch (SqlError& e) {
            // Without an answer to COMMIT nobody knows whether it happened.
            e.atCommit = e.lost;
            throw;
        }
    }
    /// Ends the transaction without keeping anything; the work may also call it itself.
    void rollback() {
        inTransaction_ = false;
        if (healthy() && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            try {
                exec("ROLLBACK");
            } catch (const SqlError&) {
                // a connection that fails here is not reusable and goes
            }
        }
    }
    bool inTransaction() const { return inTransaction_; }
    bool healthy() const { return !abandoned_ && PQstatus(conn_) == CONNECTION_OK; }
    /// Fit to go back to the pool: connected and outside any transaction.
    bool reusable() const { return healthy() && PQtransactionStatus(conn_) == PQTRANS_IDLE; }

  private:
    /// The result when the statement succeeded; else it is cleared and this throws.
    Rows checked(PGresult* r) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return Rows(r);
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        SqlError error("database: " + firstLine(PQerrorMessage(conn_)), state ? state : "",
                       !healthy());
        PQclear(r);
        throw error;
    }

    /// The name the statement is prepared under on this connection, preparing it now if it
    /// is new; null past kMaxPrepared statements, which then run unprepared. Throws as exec
    /// does when the database server refuses it.
    const char* prepared(const char* sql, int values) {
        if (auto it = prepared_.find(std::string_view(sql)); it != prepared_.end())
            return it->second.c_str();
        if (prepared_.size() >= kMaxPrepared)
            return nullptr;
        std::string name = "q" + std::to_string(prepared_.size());
        PGresult* r = nullptr;
        if (PQsendPrepare(conn_, name.c_str(), sql, values, nullptr) == 1)
            r = awaitResult();
        checked(r); // the prepare's own result, cleared with it
        return prepared_.emplace(sql, std::move(name)).first->second.c_str();
    }

    /// The server's statements are literals, a few dozen; this bounds what a connection keeps
    /// should one ever be built from values.
    static constexpr std::size_t kMaxPrepared = 256;

    /// The statement's result, waiting for it at most answerWithin_: a database server that
    /// is stopped or cut off never answers, and its own time-out cannot run then. Past the
    /// time the connection is abandoned (what it was doing is not known) and this throws.
    PGresult* awaitResult() {
        const auto deadline = std::chrono::steady_clock::now() + answerWithin_;
        const int fd = PQsocket(conn_);
        auto wait = [&](short events) {
            for (;;) {
                int ms = -1;
                if (limited_ && answerWithin_.count() > 0) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now())
                                          .count();
                    if (left <= 0) {
                        abandoned_ = true;
                        SqlError e("database: no answer within " +
                                       std::to_string(answerWithin_.count() / 1000) +
                                       " s; the database server may be stopped or unreachable",
                                   "", true);
                        e.timedOut = true;
                        throw e;
                    }
                    ms = static_cast<int>(std::min<long long>(left, 1 << 30));
                }
                pollfd p{fd, events, 0};
                const int n = ::poll(&p, 1, ms);
                if (n > 0 || (n < 0 && errno != EINTR))
                    return;
            }
        };
        // The statement out first, then its answers; the last result is the one that counts.
        for (int flushed; (flushed = PQflush(conn_)) != 0;) {
            if (flushed < 0)
                return nullptr;
            wait(POLLIN | POLLOUT);
            if (PQconsumeInput(conn_) == 0)
                return nullptr;
        }
        PGresult* last = nullptr;
        for (;;) {
            while (PQisBusy(conn_)) {
                wait(POLLIN);
                if (PQconsumeInput(conn_) == 0) {
                    PQclear(last);
                    return nullptr;
                }
            }
            PGresult* r = PQgetResult(conn_);
            if (!r)
                return last;
            PQclear(last);
            last = r;
        }
    }

    PGconn* conn_;
    std::chrono::milliseconds answerWithin_;
    bool limited_ = true;
    bool abandoned_ = false;
    bool inTransaction_ = false;
    /// Looked up by the statement's text without copying it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>
        prepared_; ///< statement text, its name
};

/// A connection taken from the pool, given back (or dropped when broken) at the end.
class PostgresDatabase::Lease {
  public:
    Lease(PostgresDatabase& db, Connection* c) : db_(&db), c_(c) {}
    // The moved-from lease holds null and gives nothing back, so a connection returns to the pool
    // once.
    Lease(Lease&& o) noexcept : db_(o.db_), c_(o.c_) { o.c_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
        if (c_)
            db_->release(c_);
    }
    Connection& operator*() const { return *c_; }
    Connection* operator->() const { return c_; }

  private:
    // Not owned: the database must outlive its leases.
    PostgresDatabase* db_;
    Connection* c_;
};

Result<std::unique_ptr<PostgresDatabase>> PostgresDatabase::open(const std::string& conninfo,
                                                                 const Settings& settings) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
    if (!options) {
        std::string why = "cannot read the database connection string: " +
                          (parseError ? firstLine(parseError) : std::string("out of memory"));
        PQfreemem(parseError);
        return fail(std::move(why));
    }
    PQconninfoFree(options);
    std::unique_ptr<PostgresDatabase> db(new PostgresDatabase(conninfo, settings));
    try {
        Lease c = db->acquire();
        db->ensureSchema(*c);
    } catch (const SqlError& e) {
        if (e.refused) {
            // "database: the database refused the login: ..." without its prefix
            return fail(std::string(e.what()).substr(std::strlen("database: ")));
        }
        if (!e.lost)
            return fail("cannot set up the database: " + std::string(e.what()));
        std::fprintf(stderr,
                     "quilloras-content-server: the database does not answer yet (%s); requests "
                     "fail until it does\n",
                     e.what());
    }
    return db;
}

PostgresDatabase::PostgresDatabase(std::string conninfo, const Settings& settings)
    : conninfo_(std::move(conninfo)), settings_(settings) {
    // With a size of 0 acquire() could never open a connection and would wait until its deadline
    // each time.
    if (settings_.poolSize == 0)
        settings_.poolSize = 1;
}

// Closes idle connections only. Leased ones come back through release(), so no lease may be alive
// at this point.
PostgresDatabase::~PostgresDatabase() {
    for (Connection* c : idle_)
        delete c;
}

std::string PostgresDatabase::describe(const std::string& conninfo) {
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    if (!options)
        return "PostgreSQL (an unreadable connection string)";
    std::string user, host, port, dbname;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // Options that the string does not set have a null value and count as empty. A hostaddr is
        // used only while no host has been seen.
        const std::string key = o->keyword, value = o->val ? o->val : "";
        if (key == "user")
            user = value;
        else if (key == "host" || (key == "hostaddr" && host.empty()))
            host = value;
        else if (key == "port")
            port = value;
        else if (key == "dbname")
            dbname = value;
    }
    PQconninfoFree(options);
    return "postgresql://" + (user.empty() ? "" : user + "@") + host +
           (port.empty() ? "" : ":" + port) + "/" + dbname;
}

// The version is the number of steps, so appending to kMigrations raises it: two steps make
// version 2.
int PostgresDatabase::schemaVersion() {
    return static_cast<int>(std::size(kMigrations));
}

PostgresDatabase::Lease PostgresDatabase::acquire() {
    mayWait();
    const auto deadline = std::chrono::steady_clock::now() + settings_.connectTimeout;
    {
        std::unique_lock lock(poolMutex_);
        for (;;) {
            if (!idle_.empty()) {
                Connection* c = idle_.back();
                idle_.pop_back();
                return Lease(*this, c);
            }
            if (open_ < settings_.poolSize) {
                ++open_;
                break;
            }
            if (poolFree_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
                open_ >= settings_.poolSize)
                throw SqlError("database: no free connection within the connect timeout", "",
                               false);
        }
    }
    // A new connection, opened outside the lock. The connection string's own settings win
    // over the defaults before it; the encoding after it is the one the server speaks.
    const std::string timeout = std::to_string(std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::seconds>(settings_.connectTimeout).count()));
    const char* keys[] = {"connect_timeout", "application_name", "dbname", "client_encoding",
                          nullptr};
    const char* values[] = {timeout.c_str(), "quilloras-content-server", conninfo_.c_str(), "UTF8",
                            nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const std::string message =
            conn ? firstLine(PQerrorMessage(conn)) : std::string("out of memory");
        // The server asked for a password and none was given, or took the one given and
        // refused the login: no wait will mend that, unlike a server that does not answer.
        const bool refused =
            conn && (PQconnectionNeedsPassword(conn) || PQconnectionUsedPassword(conn));
        PQfinish(conn);
        {
            std::lock_guard lock(poolMutex_);
            --open_;
        }
        poolFree_.notify_one();
        SqlError error(refused ? "database: the database refused the login: " + message
                               : "database: cannot connect: " + message,
                       "", true);
        error.refused = refused;
        throw error;
    }
    // The database server's own limit comes first and leaves the connection fit for use;
    // this side waits a little longer before it gives the connection up.
    // Non-blocking, so that a statement too large for the socket's buffer cannot hold the
    // thread either: the wait for the server to take it has the same deadline.
    PQsetnonblocking(conn, 1);
    const auto grace = std::max<std::chrono::milliseconds>(std::chrono::seconds(1),
                                                           settings_.statementTimeout / 2);
    auto* c = new Connection(conn, settings_.statementTimeout + grace);
    Lease lease(*this, c);
    c->exec("SELECT set_config('statement_timeout', $1, false)",
            {std::to_string(settings_.statementTimeout.count())});
    return lease;
}

void PostgresDatabase::release(Connection* c) {
    // A connection that is broken or still inside a transaction is closed, so the next user cannot
    // inherit unfinished work.
    if (c->reusable()) {
        std::lock_guard lock(poolMutex_);
        idle_.push_back(c);
    } else {
        // Closed outside the lock, since closing talks to the server, and before its slot is freed
        // for another thread.
        delete c;
        std::lock_guard lock(poolMutex_);
        --open_;
    }
    poolFree_.notify_one();
}

// Closes the connections that wait in the pool; leased ones are judged by release() when they
// return. They are swapped out under the lock and closed after it, so other threads are not held
// up.
void PostgresDatabase::dropIdle() {
    std::vector<Connection*> idle;
    {
        std::lock_guard lock(poolMutex_);
        idle.swap(idle_);
        open_ -= idle.size();
    }
    for (Connection* c : idle)
        delete c;
    // Several slots may have become free, so all waiters are woken.
    poolFree_.notify_all();
}

void PostgresDatabase::ensureSchema(Connection& c) {
    if (schemaReady_.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(schemaMutex_);
    if (schemaReady_.load(std::memory_order_relaxed))
        return;
    // A migration, or the wait for another server's, may take longer than any statement of
    // a request.
    c.exec("SET statement_timeout = 0");
    c.limitAnswers(false);
    try {
        migrate(c);
    } catch (...) {
        c.limitAnswers(true);
        throw;
    }
    c.limitAnswers(true);
    c.exec("SELECT set_config('statement_timeout', $1, false)",
           {std::to_string(settings_.statementTimeout.count())});
    schemaReady_.store(true, std::memory_order_release);
}

void PostgresDatabase::migrate(Connection& c) {
    // Waits until no other session holds the lock. Taken before the table is created, because
    // simultaneous CREATE TABLE IF NOT EXISTS commands can still collide.
    c.exec("SELECT pg_advisory_lock($1)", {std::to_string(kSchemaLock)});
    try {
        c.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY, "
               "applied_at bigint NOT NULL)");
        const Rows current = c.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        // A new database has no rows, and COALESCE makes that version 0.
        const int at = static_cast<int>(current.integer(0, 0));
        if (at > schemaVersion())
            throw SqlError("database: its schema is at version " + std::to_string(at) +
                               ", newer than this server's " + std::to_string(schemaVersion()),
                           "", false);
        // Version n is kMigrations[n - 1]: a database at version 1 runs only kMigrations[1]. Each
        // step commits by itself, so a failure in a later one keeps those before it, and the next
        // start goes on from there.
        for (int version = at + 1; version <= schemaVersion(); ++version) {
            c.begin();
            try {
                c.script(kMigrations[version - 1]);
                c.exec("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                       {version, now()});
                c.commit();
            } catch (...) {
                c.rollback();
                throw;
            }
        }
    } catch (...) {
        // The lock goes with the session anyway; this frees it for the others sooner.
        try {
            // A failure to unlock is swallowed below, so that the original error is the one that
            // reaches the caller.
            if (c.healthy())
                c.exec("SELECT pg_advisory_unlock($1)", {std::to_string(kSchemaLock)});
        } catch (const SqlError&) {
        }
        throw;
    }
    c.exec("SELECT pg_advisory_unlock($1)", {std::to_string(kSchemaLock)});
}

template <class Work> auto PostgresDatabase::run(Mode mode, Work&& work) {
    int lostRetries = 1, conflictRetries = 10;
    for (;;) {
        Lease c = acquire();
        try {
            ensureSchema(*c);
            if (mode == Mode::Transaction)
                c->begin();
            auto result = work(*c);
            if (c->inTransaction())
                c->commit();
            return result;
        } catch (const SqlError& e) {
            c->rollback();
            // A connection that died before COMMIT took its transaction with it: nothing
            // was kept, so the work may run again on a fresh one. Idle connections all die
            // when the database server restarts; the first use of each lands here.
            if (e.lost && !e.atCommit && !e.timedOut && lostRetries-- > 0) {
                dropIdle();
                continue;
            }
            if ((e.state == "40001" || e.state == "40P01") && conflictRetries-- > 0) {
                static thread_local std::minstd_rand jitter{std::random_device{}()};
                std::this_thread::sleep_for(std::chrono::microseconds(100 + jitter() % 2000));
                continue;
            }
            throw;
        } catch (...) {
            c->rollback();
            throw;
        }
    }
}

std::string PostgresDatabase::createSubscriber(const NewSubscriber& subscriber) {
    const int credits = subscriber.credits;
    return run(Mode::Transaction, [&](Connection& c) {
        std::string id;
        do {
            id = randomSubscriberId();
        } while (c.exec("INSERT INTO subscribers (id, device_id, app_id, version_id, "
                        "created_at, last_seen, credits) VALUES ($1, $2, $3, $4, $5, $5, $6) "
                        "ON CONFLICT (id) DO NOTHING",
                        {id, subscriber.deviceId, subscriber.appId, subscriber.versionId, now(),
                         std::max(credits, 0)})
                     .affected() != 1);
        if (credits != 0)
            c.exec("INSERT INTO ledger (subscriber, item, amount, kind, content_type, "
                   "billing_type, search_text, render_text, at) "
                   "VALUES ($1, '', $2, 'credit', '', '', '', '', $3)",
                   {id, credits, now()});
        for (int item : subscriber.favourites)
            c.exec("INSERT INTO list_items (subscriber, list, item, added_at) "
                   "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
                   {id, static_cast<int>(List::Favourites), std::to_string(item), now()});
        return id;
    });
}

bool PostgresDatabase::subscriberExists(const std::string& id) {
    // Only subscribers that never came back are ever deleted, a month after they were made; one
    // that another process swept while this one held it fails its writes (error 1) until it
    // drops out of the cache.
    if (knownSubscribers().contains(id))
        return true;
    const bool exists = run(Mode::Read, [&](Connection& c) {
        return !c.exec("SELECT 1 FROM subscribers WHERE id = $1", {id}).empty();
    });
    if (exists)
        knownSubscribers().insert(id);
    return exists;
}

std::int64_t PostgresDatabase::sweepSubscribers(std::int64_t createdBefore, std::size_t batch) {
    std::vector<std::string> files;
    // Processes sweeping at once take different rows; a subscriber a request is writing
    // for is locked and left for the next sweep.
    const std::vector<std::string> ids = run(Mode::Transaction, [&](Connection& c) {
        files.clear();
        const Rows doomed =
            c.exec("SELECT id FROM subscribers WHERE NOT came_back AND created_at < $1 "
                   "ORDER BY created_at LIMIT $2 FOR UPDATE SKIP LOCKED",
                   {createdBefore, static_cast<std::int64_t>(batch)});
        std::vector<std::string> out = doomed.texts(0);
        if (out.empty())
            return out;
        std::string array = "{";
        for (const auto& id : out) {
            array += array.size() > 1 ? ",\"" : "\"";
            for (char ch : id) {
                if (ch == '"' || ch == '\\')
                    array.push_back('\\');
                array.push_back(ch);
            }
            array += "\"";
        }
        array += "}";
        if (uploadFiles())
            files =
                c.exec("SELECT voice_key FROM uploads WHERE subscriber = ANY($1::text[])", {array})
                    .texts(0);
        // Children first: voice tones before the uploads they name, the subscriber last.
        for (const char* sql : {"DELETE FROM list_items WHERE subscriber = ANY($1::text[])",
                                "DELETE FROM ledger WHERE subscriber = ANY($1::text[])",
                                "DELETE FROM gifts WHERE subscriber = ANY($1::text[])",
                                "DELETE FROM survey_answers WHERE subscriber = ANY($1::text[])",
                                "DELETE FROM feedback WHERE subscriber = ANY($1::text[])",
                                "DELETE FROM voice_tones WHERE subscriber = ANY($1::text[])",
                                "DELETE FROM uploads WHERE subscriber = ANY($1::text[])",
                                "DELETE FROM subscribers WHERE id = ANY($1::text[])"})
            c.exec(sql, {array});
        return out;
    });
    for (const auto& id : ids)
        knownSubscribers().erase(id);
    for (const auto& key : files)
        uploadFiles()->remove(key);
    return static_cast<std::int64_t>(ids.size());
}

std::int64_t PostgresDatabase::storeBytes() {
    const bool files = uploadFiles() != nullptr;
    return run(Mode::Read, [&](Connection& c) {
        return c
            .exec(files ? "SELECT pg_database_size(current_database()) + "
                          "(SELECT COALESCE(SUM(bytes), 0) FROM uploads)"
                        : "SELECT pg_database_size(current_database())")
            .integer(0, 0);
    });
}

void PostgresDatabase::touchSubscriber(const std::string& id) {
    try {
        run(Mode::Read, [&](Connection& c) {
            return c
                .exec("UPDATE subscribers SET last_seen = $1, came_back = true WHERE id = $2",
                      {now(), id})
                .affected();
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quilloras-content-server: last seen not noted: %s\n", e.what());
    }
}

// In the order the items were added. An item removed and added again gets a new seq and moves to
// the end.
std::vector<std::string> PostgresDatabase::listItems(const std::string& subscriber, List list) {
    return run(Mode::Read, [&](Connection& c) {
        const Rows rows = c.exec("SELECT item FROM list_items WHERE subscriber = $1 AND list = $2 "
                                 "ORDER BY seq",
                                 {subscriber, static_cast<int>(list)});
        return rows.texts(0);
    });
}

// Adding and removing are each one statement whose repetition changes nothing more, so a
// retry after a lost connection is safe; what they answer is what this run found.
bool PostgresDatabase::addListItem(const std::string& subscriber, List list,
                                   const std::string& item) {
    return run(Mode::Read, [&](Connection& c) {
        return c.exec("INSERT INTO list_items (subscriber, list, item, added_at) "
                      "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
                      {subscriber, static_cast<int>(list), item, now()})
                   .affected() == 1;
    });
}

bool PostgresDatabase::removeListItem(const std::string& subscriber, List list,
                                      const std::string& item) {
    return run(Mode::Read, [&](Connection& c) {
        return c.exec("DELETE FROM list_items WHERE subscriber = $1 AND list = $2 AND item = $3",
                      {subscriber, static_cast<int>(list), item})
                   .affected() == 1;
    });
}

// An unknown subscriber has a balance of 0, the same as an empty one.
std::int64_t PostgresDatabase::balance(const std::string& subscriber) {
    return run(Mode::Read, [&](Connection& c) {
        const Rows rows = c.exec("SELECT credits FROM subscribers WHERE id = $1", {subscriber});
        return rows.empty() ? std::int64_t{0} : rows.integer(0, 0);
    });
}

void PostgresDatabase::addLedger(const LedgerLine& line) {
    run(Mode::Transaction, [&](Connection& c) {
        c.exec("INSERT INTO ledger (subscriber, item, amount, kind, content_type, billing_type, "
               "search_text, render_text, at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
               {line.subscriber, line.item, line.amount, kindText(line.kind),
                typeText(line.contentType), typeText(line.billingType), line.searchText,
                line.renderText, now()});
        return c
            .exec(
                "UPDATE subscribers SET credits = GREATEST(0, credits + $1::bigint) WHERE id = $2",
                {line.amount, line.subscriber})
            .affected();
    });
}

std::int64_t PostgresDatabase::ledgerCount(const std::string& subscriber) {
    return run(Mode::Read, [&](Connection& c) {
        return c.exec("SELECT COUNT(*) FROM ledger WHERE subscriber = $1", {subscriber})
            .integer(0, 0);
    });
}

bool PostgresDatabase::hasDebit(const std::string& subscriber, const std::string& item) {
    return run(Mode::Read, [&](Connection& c) {
        return !c.exec("SELECT 1 FROM ledger WHERE subscriber = $1 AND item = $2 AND "
                       "kind = 'debit'",
                       {subscriber, item})
                    .empty();
    });
}

Database::Debit PostgresDatabase::debit(const Purchase& p) {
    // One statement, committed by itself (schema step 7 holds what it does).
    return run(Mode::Read, [&](Connection& c) -> Debit {
        try {
            const Rows r = c.exec("SELECT o_outcome, o_credits FROM quilloras_debit($1, $2, "
                                  "$3::bigint, $4, $5, $6, $7, $8::bigint, $9::integer)",
                                  {p.subscriber, p.item, p.price, std::to_string(p.contentType),
                                   std::to_string(p.billingType), p.searchText, p.renderText, now(),
                                   static_cast<int>(List::OwnItems)});
            if (r.empty()) // no such subscriber
                return {Debit::Outcome::NotEnoughCredits, 0};
            const auto outcome = r.integer(0, 0);
            return {outcome == 0   ? Debit::Outcome::Charged
                    : outcome == 1 ? Debit::Outcome::AlreadyOwned
                                   : Debit::Outcome::NotEnoughCredits,
                    r.integer(0, 1)};
        } catch (SqlError& e) {
            // Lost with its answer, it may have been committed: a failure, never a retry.
            e.atCommit = e.atCommit || e.lost;
            throw;
        }
    });
}

std::int64_t
PostgresDatabase::recordGift(const Gift& g,
                             const std::function<std::string(std::int64_t)>& writeFile) {
    bool written = false;
    return run(Mode::Transaction, [&](Connection& c) {
        // A file already written for an earlier try is the caller's to remove; a second
        // try would write another.
        if (written)
            throw std::runtime_error("database: the connection was lost while recording a gift");
        std::int64_t id = 0;
        for (bool stored = false; !stored;) {
            id = randomGiftId();
            stored = c.exec("INSERT INTO gifts (id, subscriber, item, sender, recipient, kind, "
                            "message, file, at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
                            "ON CONFLICT (id) DO NOTHING",
                            {id, g.subscriber, g.item, g.sender, g.recipient, g.kind, g.message,
                             g.file, now()})
                         .affected() == 1;
        }
        written = true;
        const std::string file = writeFile(id);
        c.exec("UPDATE gifts SET file = $1 WHERE id = $2", {file, id});
        return id;
    });
}

std::vector<Database::Gift> PostgresDatabase::gifts(const std::string& subscriber) {
    return run(Mode::Read, [&](Connection& c) {
        const Rows rows = c.exec("SELECT subscriber, item, sender, recipient, kind, message, file, "
                                 "delivery, attempts, last_reply FROM gifts WHERE subscriber = $1 "
                                 "ORDER BY id",
                                 {subscriber});
        std::vector<Gift> out;
        for (int i = 0; i < rows.size(); ++i)
            out.push_back({rows.text(i, 0), rows.text(i, 1), rows.text(i, 2), rows.text(i, 3),
                           rows.text(i, 5), rows.text(i, 6), static_cast<int>(rows.integer(i, 4)),
                           rows.text(i, 7), static_cast<int>(rows.integer(i, 8)), rows.text(i, 9)});
        return out;
    });
}

void PostgresDatabase::recordDelivery(std::int64_t giftId, const std::string& state, int attempts,
                                      const std::string& lastReply) {
    run(Mode::Transaction, [&](Connection& c) {
        c.exec("UPDATE gifts SET delivery = $1, attempts = $2, last_reply = $3 WHERE id = $4",
               {state, attempts, lastReply, giftId});
        return 0;
    });
}

void PostgresDatabase::recordSurveyAnswer(const std::string& subscriber, int surveyId,
                                          const std::string& answer) {
    // A transaction even for a single insert: repeating it would add a second answer. With an
    // explicit COMMIT, run() can tell a loss before it, which it may retry, from one during it,
    // which it may not.
    run(Mode::Transaction, [&](Connection& c) {
        return c
            .exec("INSERT INTO survey_answers (subscriber, survey_id, answer, at) "
                  "VALUES ($1, $2, $3, $4)",
                  {subscriber, surveyId, answer, now()})
            .affected();
    });
}

void PostgresDatabase::recordFeedback(const std::string& subscriber, int feedbackId,
                                      const std::string& text) {
    // In a transaction for the same reason as a survey answer: a blind repeat would store the text
    // twice.
    run(Mode::Transaction, [&](Connection& c) {
        return c
            .exec("INSERT INTO feedback (subscriber, feedback_id, text, at) "
                  "VALUES ($1, $2, $3, $4)",
                  {subscriber, feedbackId, text, now()})
            .affected();
    });
}

std::vector<std::string> PostgresDatabase::feedbackTexts(const std::string& subscriber) {
    return run(Mode::Read, [&](Connection& c) {
        const Rows rows =
            c.exec("SELECT text FROM feedback WHERE subscriber = $1 ORDER BY id", {subscriber});
        return rows.texts(0);
    });
}

std::vector<std::string> PostgresDatabase::surveyAnswers(const std::string& subscriber) {
    return run(Mode::Read, [&](Connection& c) {
        const Rows rows = c.exec(
            "SELECT answer FROM survey_answers WHERE subscriber = $1 ORDER BY id", {subscriber});
        return rows.texts(0);
    });
}

std::optional<Database::Upload> PostgresDatabase::storeUpload(const std::string& subscriber,
                                                              int themeId,
                                                              const std::string& recording,
                                                              const std::string& tone,
                                                              const UploadQuota& quota) {
    const UploadFiles* files = uploadFiles();
    std::string written; // the voice key of files this call wrote, removed unless kept
    try {
        auto stored = run(Mode::Transaction, [&](Connection& c) -> std::optional<Upload> {
            // The subscriber's row held, so that uploads racing in other processes count in
            // turn.
            c.exec("SELECT 1 FROM subscribers WHERE id = $1 FOR UPDATE", {subscriber});
            const Rows held = c.exec("SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM uploads "
                                     "WHERE subscriber = $1",
                                     {subscriber});
            if (!fits({held.integer(0, 0), held.integer(0, 1)}, recording.size() + tone.size(),
                      quota)) {
                c.rollback();
                return std::nullopt;
            }
            Upload u{randomKey('V'), randomKey('T'), themeId, tone};
            if (files) {
                if (!written.empty())
                    files->remove(written); // an earlier try's
                written = u.voiceKey;
                if (auto put = files->put(u.voiceKey, recording, tone); !put)
                    throw std::runtime_error(put.error());
            }
            c.exec("INSERT INTO uploads (voice_key, temp_key, subscriber, theme_id, recording, "
                   "tone, at, bytes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                   {u.voiceKey, u.tempKey, subscriber, themeId,
                    bytes(files ? std::string() : recording), bytes(files ? std::string() : tone),
                    now(), static_cast<std::int64_t>(recording.size() + tone.size())});
            return u;
        });
        if (!stored && !written.empty())
            files->remove(written);
        return stored;
    } catch (...) {
        if (!written.empty())
            files->remove(written);
        throw;
    }
}

Database::UploadUsage PostgresDatabase::uploadUsage(const std::string& subscriber) {
    return run(Mode::Read, [&](Connection& c) {
        const Rows held =
            c.exec("SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM uploads WHERE subscriber = $1",
                   {subscriber});
        return UploadUsage{held.integer(0, 0), held.integer(0, 1)};
    });
}

// Deletes uploads stored before the given time that no voice tone was made from, and returns how
// many. An upload stored exactly at that time stays.
std::int64_t PostgresDatabase::sweepUploads(std::int64_t storedBefore) {
    const Rows removed = run(Mode::Read, [&](Connection& c) {
        return c.exec("DELETE FROM uploads u WHERE at < $1 AND NOT EXISTS "
                      "(SELECT 1 FROM voice_tones v WHERE v.voice_key = u.voice_key) "
                      "RETURNING voice_key",
                      {storedBefore});
    });
    // The rows are gone by now, so no row is left pointing at a file that has been removed.
    if (const UploadFiles* files = uploadFiles())
        for (int i = 0; i < removed.size(); ++i)
            files->remove(removed.text(i, 0));
    return removed.size();
}

std::optional<Database::Upload> PostgresDatabase::findUpload(const std::string& subscriber,
                                                             const UploadKeys& keys) {
    return run(Mode::Read, [&](Connection& c) -> std::optional<Upload> {
        const Rows rows = c.exec("SELECT voice_key, temp_key, theme_id, tone FROM uploads "
                                 "WHERE subscriber = $1 AND voice_key = $2 AND temp_key = $3",
                                 {subscriber, keys.voiceKey, keys.tempKey});
        if (rows.empty())
            return std::nullopt;
        Upload u{rows.text(0, 0), rows.text(0, 1), static_cast<int>(rows.integer(0, 2)),
                 rows.bytea(0, 3)};
        if (u.tone.empty() && uploadFiles()) {
            auto stored = uploadFiles()->tone(u.voiceKey);
            if (!stored)
                throw std::runtime_error(stored.error());
            u.tone = std::move(*stored);
        }
        return u;
    });
}

Database::VoiceTone PostgresDatabase::saveVoiceTone(const std::string& subscriber,
                                                    const Upload& upload, const std::string& name) {
    return run(Mode::Transaction, [&](Connection& c) {
        // One voice tone per upload: a race of two makes one, the later name kept. An insert
        // that meets the voice key waits for the racing one to commit, then finds it below; one
        // that inserts nothing and finds no voice key met an id already given.
        for (;;) {
            const int id = randomVoiceToneId();
            const Rows made =
                c.exec("INSERT INTO voice_tones (id, subscriber, voice_key, theme_id, name, at) "
                       "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING RETURNING id",
                       {id, subscriber, upload.voiceKey, upload.themeId, name, now()});
            if (!made.empty()) {
                c.exec("INSERT INTO list_items (subscriber, list, item, added_at) "
                       "VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
                       {subscriber, static_cast<int>(List::OwnItems), std::to_string(id), now()});
                return VoiceTone{id, subscriber, name, upload.themeId, upload.tone};
            }
            const Rows renamed =
                c.exec("UPDATE voice_tones SET name = $1 WHERE voice_key = $2 RETURNING id",
                       {name, upload.voiceKey});
            if (!renamed.empty())
                return VoiceTone{static_cast<int>(renamed.integer(0, 0)), subscriber, name,
                                 upload.themeId, upload.tone};
        }
    });
}

std::optional<Database::VoiceTone> PostgresDatabase::voiceTone(int id) {
    return run(Mode::Read, [&](Connection& c) -> std::optional<VoiceTone> {
        const Rows rows =
            c.exec("SELECT v.id, v.subscriber, v.name, v.theme_id, u.tone, u.voice_key "
                   "FROM voice_tones v JOIN uploads u ON u.voice_key = v.voice_key "
                   "WHERE v.id = $1",
                   {id});
        if (rows.empty())
            return std::nullopt;
        VoiceTone v{static_cast<int>(rows.integer(0, 0)), rows.text(0, 1), rows.text(0, 2),
                    static_cast<int>(rows.integer(0, 3)), rows.bytea(0, 4)};
        if (v.tone.empty() && uploadFiles()) {
            auto stored = uploadFiles()->tone(rows.text(0, 5));
            if (!stored)
                throw std::runtime_error(stored.error());
            v.tone = std::move(*stored);
        }
        return v;
    });
}

std::optional<Database::QuotaRefusal>
PostgresDatabase::chargeQuotas(const std::vector<QuotaCharge>& charges, std::int64_t at) {
    const auto groups = groupQuotaCharges(charges);
    if (groups.empty())
        return std::nullopt;
    return run(Mode::Transaction, [&](Connection& c) -> std::optional<QuotaRefusal> {
        for (const QuotaGroup& g : groups) {
            // Processes charging one key take turns here until the transaction ends; the
            // groups come sorted, so two calls never wait for each other in a circle.
            c.exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))",
                   {g.scope + "\n" + g.key});
            c.exec("DELETE FROM quota_counts WHERE scope = $1 AND key = $2 AND at <= $3",
                   {g.scope, g.key, at - g.windowSeconds});
            const Rows rows = c.exec("SELECT at, amount FROM quota_counts WHERE scope = $1 AND "
                                     "key = $2 ORDER BY at",
                                     {g.scope, g.key});
            std::vector<std::pair<std::int64_t, std::int64_t>> counted;
            for (int i = 0; i < rows.size(); ++i)
                counted.emplace_back(rows.integer(i, 0), rows.integer(i, 1));
            if (const auto wait = quotaWait(g, counted, at)) {
                c.rollback();
                return QuotaRefusal{g.charge, *wait};
            }
        }
        for (const QuotaGroup& g : groups)
            c.exec("INSERT INTO quota_counts (scope, key, at, amount) VALUES ($1, $2, $3, $4)",
                   {g.scope, g.key, at, g.amount});
        return std::nullopt;
    });
}

std::int64_t PostgresDatabase::sweepQuotas(std::int64_t before) {
    return run(Mode::Read, [&](Connection& c) {
        return c.exec("DELETE FROM quota_counts WHERE at < $1", {before}).affected();
    });
}
