// Several server executables on one PostgreSQL database of a private cluster: debits racing
// across processes, a process killed under load, the database killed under load, and a
// server started while the database is down.
#include "DebitChecks.h"
#include "HostileClients.h"
#include "PostgresCluster.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace hostile;
using testing_process::ServerProcess;
using namespace std::chrono_literals;

// Each test gets a database of its own, starts real server processes on it and talks to them over
// HTTP, then checks the outcome with SQL sent straight to the database, past the servers. Requests
// are dealt out over the processes, so what is tested has to hold across them, through the one
// database they share. The cluster outlives the tests: two of them take it down, and the fixture
// has it running again before the next.
const std::string kFirstContact =
    "/catalogue?requestid=0&appid=quilloras&versionid=1&deviceid=farm&mdn=&platform=";

/// Every process of the private cluster: the postmaster and its children.
std::vector<pid_t> clusterProcesses() {
    std::vector<pid_t> pids;
    std::ifstream pidFile(std::filesystem::path(PostgresCluster::shared().directory()) / "data" /
                          "postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    if (postmaster <= 0)
        return pids;
    pids.push_back(postmaster);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "pid (comm) state ppid ...": the name may hold spaces, so count from its end.
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == postmaster)
            pids.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return pids;
}

/// A psql session holding a lock on a table until it is released.
class TableLock {
  public:
    TableLock(const std::string& uri, const std::string& table) {
        const std::string command = "psql -X -q -v ON_ERROR_STOP=1 '" + uri + "' >/dev/null 2>&1";
        psql_ = ::popen(command.c_str(), "w");
        if (psql_) {
            std::fprintf(psql_, "BEGIN;\nLOCK TABLE %s IN ACCESS EXCLUSIVE MODE;\n", table.c_str());
            std::fflush(psql_);
        }
    }
    ~TableLock() { release(); }
    void release() {
        if (!psql_)
            return;
        std::fputs("COMMIT;\n", psql_);
        ::pclose(psql_);
        psql_ = nullptr;
    }

  private:
    FILE* psql_ = nullptr;
};

struct Connections {
    std::vector<int> fds;
    ~Connections() {
        for (int fd : fds)
            ::close(fd);
    }
};

/// Whether nothing has come on the connection yet.
bool stillWaiting(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

/// Waits (at most 30 s) until a statement's single value is the one wanted.
bool waitForValue(const std::string& uri, const std::string& statement, const std::string& want) {
    for (int i = 0; i < 600; ++i) {
        if (PostgresCluster::query(uri, statement) == want)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class ManyProcesses : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { raiseDescriptorLimit(); }
    void SetUp() override {
        static int databases = 0;
        uri_ = PostgresCluster::shared().createDatabase("farm_" + std::to_string(::getpid()) + "_" +
                                                        std::to_string(++databases));
    }
    void TearDown() override {
        // A test that stopped the database leaves it running for the next.
        PostgresCluster::shared().restart();
    }
    /// A short database time-out lets the kill tests see a lost database soon; the debit race
    /// takes a longer one, since 24 debits queue for one subscriber's row and a loaded machine
    /// could time all of them out. The kill tests write feedback as fast as they can, so the
    /// limits on answers are lifted.
    void start(int processes, const std::string& dbTimeoutSeconds = "1") {
        for (int i = 0; i < processes; ++i)
            servers_.push_back(std::make_unique<ServerProcess>(std::vector<std::string>{
                "--port", "0", "--quiet", "--db", uri_, "--db-pool", "4", "--db-timeout",
                dbTimeoutSeconds, "--threads", "2", "--answers-per-hour", "0",
                "--answers-per-address-per-hour", "0"}));
        for (auto& s : servers_) {
            ports_.push_back(s->waitForPort());
            ASSERT_GT(ports_.back(), 0) << s->log();
        }
    }
    /// One request on a connection of its own; nothing when no answer came.
    static std::optional<Reply> ask(int port, const std::string& target) {
        return askOnce(port, get(target), 10s);
    }
    std::string newSubscriber(int port) {
        const auto r = ask(port, kFirstContact);
        return r ? secondField(r->body) : std::string();
    }
    std::string sql(const std::string& statement) const {
        return PostgresCluster::query(uri_, statement);
    }

    std::string uri_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::vector<int> ports_;
};

TEST_F(ManyProcesses, RacingDebitsAcrossProcessesChargeOnceAndNeverBelowZero) {
    start(3, "10");
    // 8 connections to each process, one debit on each at once.
    std::vector<int> racers;
    for (int i = 0; i < 24; ++i)
        racers.push_back(connectTo(ports_[static_cast<std::size_t>(i) % 3]));
    std::vector<std::string> subscribers;
    int doubleCharges = 0, other = 0;
    for (int run = 0; run < 100; ++run) {
        // Made by one process, charged by all three.
        const std::string subscriber = newSubscriber(ports_[static_cast<std::size_t>(run) % 3]);
        ASSERT_EQ(subscriber.size(), 26u);
        subscribers.push_back(subscriber);
        int charged = 0;
        for (const auto& r : together(racers, {get("/catalogue?requestid=3&imageid=1005&type=10"
                                                   "&subscriberid=" +
                                                   subscriber)})) {
            ASSERT_TRUE(r);
            const std::string text = secondField(r->body);
            if (text.find("is now in My Stuff. 485 credits left.") != std::string::npos)
                ++charged;
            else if (text.find("is already in My Stuff.") == std::string::npos)
                ++other;
        }
        EXPECT_EQ(charged, 1) << "run " << run;
        doubleCharges += std::max(0, charged - 1);
    }
    EXPECT_EQ(doubleCharges, 0);
    EXPECT_EQ(other, 0);

    // 20 credits left and 24 debits of tones of 5 to 15 credits at once across the processes.
    const std::string poor = newSubscriber(ports_[0]);
    for (int i = 0; i < 480; ++i) // 1-credit tones of the generated category
        ASSERT_TRUE(ask(ports_[static_cast<std::size_t>(i) % 3],
                        "/catalogue?requestid=3&type=10&imageid=" + std::to_string(1000000 + i) +
                            "&subscriberid=" + poor));
    std::vector<std::string> debits;
    for (int id = 1001; id <= 1009; ++id)
        debits.push_back(get("/catalogue?requestid=3&type=10&imageid=" + std::to_string(id) +
                             "&subscriberid=" + poor));
    // The racers sat idle through those debits, on a loaded machine longer than the
    // keep-alive time: fresh connections race.
    for (std::size_t i = 0; i < racers.size(); ++i) {
        ::close(racers[i]);
        racers[i] = connectTo(ports_[i % 3]);
    }
    for (const auto& r : together(racers, debits))
        ASSERT_TRUE(r) << "a racing debit without an answer";
    for (int fd : racers)
        ::close(fd);

    expectRacingDebitsHeld(uri_, poor);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM subscribers s WHERE credits <> (SELECT SUM(amount) FROM "
                  "ledger l WHERE l.subscriber = s.id)"),
              "0")
        << "a balance apart from its ledger";
    EXPECT_EQ(sql("SELECT COUNT(*) FROM subscribers WHERE credits = 485"), "100");
}

TEST_F(ManyProcesses, KilledProcessesAndAKilledDatabaseLoseNoAcknowledgedWrite) {
    start(3);
    const std::string subscriber = newSubscriber(ports_[0]);
    ASSERT_EQ(subscriber.size(), 26u);

    // Writers send feedback, each text its own, round-robin to the processes still up; a text
    // is acknowledged by a reply of error code 0.
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    std::atomic<bool> dead1{false};
    // While the database was surely down, and from when it was surely up again.
    std::atomic<Clock::rep> downFrom{0}, downTo{0}, upFrom{0};
    Acknowledged acknowledged;
    std::atomic<int> failedWhileDown{0}, wrongSuccesses{0}, afterRestart{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w)
        writers.emplace_back([&, w] {
            for (int n = 0; !stop; ++n) {
                const std::size_t at = static_cast<std::size_t>(w + n) % 3;
                if (at == 1 && dead1)
                    continue;
                const std::string text = "write-" + std::to_string(w) + "-" + std::to_string(n);
                const auto sent = Clock::now().time_since_epoch().count();
                const auto r = ask(ports_[at], "/catalogue?requestid=10&id=1&feedback=" + text +
                                                   "&subscriberid=" + subscriber);
                if (!r)
                    continue;
                const bool ok = r->status == 200 && r->body.rfind("0|", 0) == 0;
                const auto from = downFrom.load(), to = downTo.load();
                const bool whileDown = from != 0 && sent > from && (to == 0 || sent < to);
                if (ok && whileDown)
                    ++wrongSuccesses;
                if (!ok && whileDown)
                    ++failedWhileDown;
                if (ok && upFrom != 0 && sent > upFrom)
                    ++afterRestart;
                if (ok)
                    acknowledged.add(text);
            }
        });
    auto waitForMore = [&](std::size_t more) { return acknowledged.waitForMore(more, 10s); };

    EXPECT_TRUE(waitForMore(100));
    servers_[1]->signal(SIGKILL);
    dead1 = true;
    EXPECT_TRUE(waitForMore(100)) << "the other processes serve on";

    PostgresCluster::shared().kill();
    downFrom = Clock::now().time_since_epoch().count();
    std::this_thread::sleep_for(500ms);
    downTo = Clock::now().time_since_epoch().count();
    PostgresCluster::shared().restart();
    upFrom = Clock::now().time_since_epoch().count();
    EXPECT_TRUE(waitForMore(100)) << "the servers found the database again by themselves";
    stop = true;
    for (auto& t : writers)
        t.join();

    EXPECT_GT(failedWhileDown, 0);
    EXPECT_EQ(wrongSuccesses, 0) << "a success reported while the database was down";
    EXPECT_GT(afterRestart, 0);
    const std::string stored =
        sql("SELECT string_agg(text, '|') FROM feedback WHERE subscriber = '" + subscriber + "'");
    const auto storedTexts = splitFields(stored);
    const std::set<std::string> kept(storedTexts.begin(), storedTexts.end());
    std::size_t lost = 0;
    for (const auto& text : acknowledged.texts())
        lost += kept.count(text) ? 0 : 1;
    EXPECT_EQ(lost, 0u) << "of " << acknowledged.count() << " acknowledged writes";
    EXPECT_EQ(servers_[0]->waitForExit(), -1) << "still running";
}

TEST_F(ManyProcesses, AServerStartedWhileTheDatabaseIsDownServesOnceItIsBack) {
    PostgresCluster::shared().stop();
    start(1);
    const auto refused = ask(ports_[0], kFirstContact);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 200);
    EXPECT_NE(refused->body.rfind("0|", 0), 0u) << "an error envelope: " << refused->body;
    EXPECT_NE(servers_[0]->log().find("does not answer yet"), std::string::npos)
        << servers_[0]->log();

    PostgresCluster::shared().restart();
    const std::string subscriber = newSubscriber(ports_[0]);
    EXPECT_EQ(subscriber.size(), 26u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM subscribers"), "1");
}

TEST_F(ManyProcesses, ALoginTheDatabaseRefusesFailsTheStartWithOneLine) {
    const std::string passfile = std::getenv("PGPASSFILE");
    const auto emptyPassfile = std::filesystem::temp_directory_path() /
                               ("quilloras-no-pass-" + std::to_string(::getpid()));
    { std::ofstream(emptyPassfile) << ""; }
    ::chmod(emptyPassfile.c_str(), 0600);
    struct Case {
        const char* what;
        std::string uri;
        std::string passfile;
    } cases[] = {
        {"a wrong password",
         uri_ + (uri_.find('?') == std::string::npos ? "?" : "&") + "password=wrong", passfile},
        {"no password", uri_, emptyPassfile.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("PGPASSFILE", c.passfile.c_str(), 1);
        ServerProcess server({"--port", "0", "--quiet", "--db", c.uri});
        ::setenv("PGPASSFILE", passfile.c_str(), 1);
        EXPECT_EQ(server.waitForExit(), 1) << server.log();
        const std::string log = server.log();
        EXPECT_NE(log.find("quilloras-content-server: the database refused the login: "),
                  std::string::npos)
            << log;
        // One line of the server's (the sanitizer build may add its own report after it).
        std::size_t lines = 0;
        for (std::size_t at = log.find("quilloras-content-server:"); at != std::string::npos;
             at = log.find("quilloras-content-server:", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_EQ(log.find("listening"), std::string::npos) << log;
        EXPECT_EQ(log.find("wrong"), std::string::npos) << "the password stays out of the log";
    }
    std::filesystem::remove(emptyPassfile);
}

// Requests that need the database wait on threads of their own: with every one of them stuck
// behind a table lock, or on a database whose processes are all stopped, the catalogue's pages
// go on being answered on the one I/O thread, and the stuck requests complete once it is over.
TEST_F(ManyProcesses, AHungOrLockedDatabaseStallsOnlyTheRequestsThatNeedIt) {
    ServerProcess server({"--port", "0", "--quiet", "--db", uri_, "--threads", "1", "--db-pool",
                          "4", "--db-timeout", "120", "--db-statement-timeout", "120"});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    const std::string subscriber = newSubscriber(port);
    ASSERT_EQ(subscriber.size(), 26u);
    const std::vector<std::string> pages = {
        "/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" + subscriber,
        "/catalogue?requestid=134&imageid=1005&subscriberid=" + subscriber,
        "/catalogue?requestid=138&searchtext=rain&startindex=0&subscriberid=" + subscriber,
        "/catalogue?requestid=2&imageid=1005&parentid=10&subscriberid=" + subscriber,
    };
    for (const auto& page : pages) {
        const auto r = ask(port, page); // the subscriber is known from here on
        ASSERT_TRUE(r);
        ASSERT_EQ(r->body.rfind("0|", 0), 0u) << page << ": " << r->body.substr(0, 100);
    }
    const std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                                "'quilloras-content-server' AND wait_event_type = 'Lock'";
    for (const char* how : {"a table lock held from psql", "every database process stopped"}) {
        SCOPED_TRACE(how);
        const bool lock = how[0] == 'a';
        std::optional<TableLock> held;
        std::vector<pid_t> stopped;
        if (lock) {
            held.emplace(uri_, "subscribers");
            ASSERT_TRUE(waitForValue(uri_,
                                     "SELECT count(*) FROM pg_locks l JOIN pg_class c ON "
                                     "c.oid = l.relation WHERE c.relname = 'subscribers' AND "
                                     "l.mode = 'AccessExclusiveLock' AND l.granted",
                                     "1"));
        } else {
            stopped = clusterProcesses();
            ASSERT_GE(stopped.size(), 2u);
            for (pid_t pid : stopped)
                ::kill(pid, SIGSTOP);
        }
        // Twice as many first contacts as database threads: four stuck in the database, four
        // waiting for a thread.
        Connections stuck;
        for (int i = 0; i < 8; ++i) {
            stuck.fds.push_back(connectTo(port));
            ASSERT_TRUE(sendAll(stuck.fds.back(), get(kFirstContact)));
        }
        if (lock) {
            ASSERT_TRUE(waitForValue(uri_, waiting, "4"));
        }
        for (int round = 0; round < 3; ++round)
            for (const auto& page : pages) {
                const auto r = ask(port, page);
                ASSERT_TRUE(r) << page;
                EXPECT_EQ(r->body.rfind("0|", 0), 0u) << page << ": " << r->body.substr(0, 100);
            }
        for (int fd : stuck.fds)
            EXPECT_TRUE(stillWaiting(fd)) << "a request that needs the database was answered";
        if (lock)
            held->release();
        for (pid_t pid : stopped)
            ::kill(pid, SIGCONT);
        for (int fd : stuck.fds) {
            const auto r = readReply(fd, 60s);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->body.rfind("0|", 0), 0u) << r->body.substr(0, 100);
        }
    }
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
}

// Every statement has a time: behind a lock the database server cancels it, and a database
// that does not answer at all is given up on this side; either is an error reply soon, and the
// next request after it is served as before.
TEST_F(ManyProcesses, EveryStatementHasATimeOutOnALockedAndAStoppedDatabase) {
    ServerProcess server({"--port", "0", "--quiet", "--db", uri_, "--db-pool", "2", "--db-timeout",
                          "2", "--db-statement-timeout", "1"});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    ASSERT_EQ(newSubscriber(port).size(), 26u);
    {
        TableLock held(uri_, "subscribers");
        ASSERT_TRUE(waitForValue(uri_,
                                 "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = "
                                 "l.relation WHERE c.relname = 'subscribers' AND l.granted",
                                 "1"));
        const auto r = ask(port, kFirstContact);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body.rfind("1|", 0), 0u) << r->body.substr(0, 100);
    }
    EXPECT_NE(server.log().find("statement timeout"), std::string::npos) << server.log();
    ASSERT_EQ(newSubscriber(port).size(), 26u);

    const auto stopped = clusterProcesses();
    ASSERT_GE(stopped.size(), 2u);
    for (pid_t pid : stopped)
        ::kill(pid, SIGSTOP);
    const auto r = ask(port, kFirstContact);
    for (pid_t pid : stopped)
        ::kill(pid, SIGCONT);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.rfind("1|", 0), 0u) << r->body.substr(0, 100);
    EXPECT_NE(server.log().find("no answer within"), std::string::npos) << server.log();
    EXPECT_EQ(newSubscriber(port).size(), 26u) << server.log();
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
}

} // namespace
