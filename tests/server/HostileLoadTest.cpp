// The server executable attacked from this process as a hostile client would: slow headers,
// idle crowds, header floods, racing debits and lying lengths. Each test starts its own server
// with limits short enough to be watched running out.
#include "HostileClients.h"
#include "ServerProcess.h"
#include "ToneSynth.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace hostile;
using testing_process::ServerProcess;
using namespace std::chrono_literals;

// How long a fresh client may wait while the server is under attack. The unloaded figure is
// about a millisecond (see docs/performance.md); this bound leaves room for the sanitizer
// build on a busy machine while still failing by orders of magnitude for a server that makes
// fresh clients queue behind the attackers.
constexpr double kFreshClientBoundMs = 250;

// Carries no subscriberid, so the server hands out a new one; newSubscriber reads it from the
// second field of the reply.
const std::string kFirstContact =
    "/catalogue?requestid=0&appid=quilloras&versionid=1&deviceid=hostile&mdn=&platform=";

// One read-only page serves both as the attackers' request and as the probe that times a fresh
// client, so the two compete for the same kind of work.
std::string pageOf(const std::string& subscriber) {
    return "/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" + subscriber;
}

// Each test calls start itself, because the limits it wants to see run out are command-line
// arguments. The database can be read only after the server is stopped, so the SQL checks come
// last in a test.
class Hostile : public ::testing::Test {
  protected:
    // Runs once, before the first server is started. Tests here hold up to 1100 sockets at a time,
    // which is more than the common soft limit of 1024 descriptors.
    static void SetUpTestSuite() { raiseDescriptorLimit(); }

    void start(std::vector<std::string> args) {
        // The shared options go in front of the test's own. Port 0 lets the system choose a free
        // port, so the real number is known only once waitForPort returns it.
        args.insert(args.begin(), {"--port", "0", "--quiet"});
        server_ = std::make_unique<ServerProcess>(std::move(args));
        port_ = server_->waitForPort();
        ASSERT_GT(port_, 0) << server_->log();
    }
    /// Stops the server and opens its database for reading what it stored.
    sqlite3* stopAndOpenDatabase() {
        // The order matters: the exit is awaited before the file is opened, so the counts are
        // taken when no request can still be writing. Exit status 0 also shows that the shutdown
        // was an orderly one.
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->waitForExit(), 0) << server_->log();
        sqlite3* db = nullptr;
        // Opened without the create flag, so a missing database is an error and not a new, empty
        // one. The caller closes the handle.
        EXPECT_EQ(sqlite3_open_v2((server_->directory() / "content.db").c_str(), &db,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        return db;
    }
    // The first column of the first row. A statement that fails or yields no row gives -1, which
    // no count or valid balance can equal; a NULL, such as the SUM of no rows, reads as 0.
    static long long scalar(sqlite3* db, const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        long long v = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    }

    // Uses a connection of its own that is closed again, so it takes no place among those a test
    // holds open. Without an answer the result is empty, which the callers' check for 16
    // characters catches.
    std::string newSubscriber() {
        const auto r = askOnce(port_, get(kFirstContact), 10s);
        return r ? secondField(r->body) : std::string();
    }

    /// The slowest of a few fresh clients, each on its own connection.
    double slowestFreshClient(const std::string& subscriber, int tries = 10) {
        double worst = 0;
        for (int i = 0; i < tries; ++i) {
            const auto ms = freshClientMillis(port_, pageOf(subscriber));
            // A client that got no good answer counts as endlessly slow, so callers need only
            // compare with their bound. The first failure ends the tries, as each one may take 10
            // s.
            if (!ms)
                return 1e9;
            worst = std::max(worst, *ms);
        }
        return worst;
    }

    std::unique_ptr<ServerProcess> server_;
    int port_ = 0;
};

// Closes its sockets at the end of the scope, also when an ASSERT leaves the test early.
// Descriptors put in here must not be closed elsewhere, since the number may by then belong to
// another socket.
struct Connections {
    std::vector<int> fds;
    ~Connections() {
        for (int fd : fds)
            ::close(fd);
    }
};

TEST_F(Hostile, SlowHeadersLockNobodyOutAndRunOutOfTime) {
    start({"--header-timeout", "1.5"});
    const std::string subscriber = newSubscriber();
    ASSERT_EQ(subscriber.size(), 26u);
    for (int count : {64, 512}) {
        SCOPED_TRACE(std::to_string(count) + " slow connections");
        Connections slow;
        for (int i = 0; i < count; ++i) {
            slow.fds.push_back(connectTo(port_));
            ASSERT_GE(slow.fds.back(), 0);
            sendAll(slow.fds.back(), "GET " + pageOf(subscriber) + " HTTP/1.1\r\n");
        }
        const auto started = Clock::now();
        // One header line on each every 200 ms, never the blank line that ends them.
        double worst = 0;
        for (int round = 0; round < 5; ++round) {
            for (int fd : slow.fds)
                sendAll(fd, "X-Slow-" + std::to_string(round) + ": still typing\r\n");
            std::this_thread::sleep_for(200ms);
            worst = std::max(worst, slowestFreshClient(subscriber, 2));
        }
        EXPECT_LT(worst, kFreshClientBoundMs) << "a fresh client waited behind the slow ones";
        std::printf("%d slow connections: slowest fresh client %.1f ms\n", count, worst);
        // The header deadline counts from the first byte, whatever still trickles in.
        int closed = 0;
        for (int fd : slow.fds)
            closed += closedWithin(fd, 3000ms) ? 1 : 0;
        EXPECT_EQ(closed, count);
        EXPECT_LT(millisSince(started), 1500 + 3000);
    }
}

TEST_F(Hostile, AThousandIdleClientsLeaveRoomForANewOneAndTimeOut) {
    start({"--keep-alive-timeout", "2"});
    const std::string subscriber = newSubscriber();
    ASSERT_EQ(subscriber.size(), 26u);
    Connections idle;
    for (int i = 0; i < 1000; ++i) {
        idle.fds.push_back(connectTo(port_));
        ASSERT_GE(idle.fds.back(), 0) << i;
    }
    const auto replies = together(idle.fds, {get(pageOf(subscriber))});
    const auto idleSince = Clock::now();
    EXPECT_EQ(std::count_if(replies.begin(), replies.end(),
                            [](const auto& r) { return r && r->status == 200; }),
              1000);
    const double worst = slowestFreshClient(subscriber);
    EXPECT_LT(worst, kFreshClientBoundMs);
    std::printf("1000 idle connections: slowest fresh client %.1f ms\n", worst);
    // Still open while within the keep-alive time: the next request of one is answered.
    ASSERT_TRUE(sendAll(idle.fds.front(), get(pageOf(subscriber))));
    const auto again = readReply(idle.fds.front(), 5s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    int closed = 0;
    for (int fd : idle.fds)
        closed += closedWithin(fd, 4000ms) ? 1 : 0;
    EXPECT_EQ(closed, 1000);
    EXPECT_GT(millisSince(idleSince), 1500) << "closed before the keep-alive time ran out";
}

TEST_F(Hostile, BeyondTheConnectionCapsTheOldestIdleOneCloses) {
    // The caps are chosen so that they can be reached separately: 4 from one address, and 6 in
    // all, which takes two addresses.
    start({"--max-connections-per-address", "4", "--max-connections", "6"});
    const std::string subscriber = newSubscriber();
    // Waits for the reply before returning, so the connections become idle strictly in the order
    // they are opened and the oldest one is known for certain.
    auto openIdle = [&](const char* from) {
        const int fd = connectTo(port_, from);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(sendAll(fd, get(pageOf(subscriber))));
        EXPECT_TRUE(readReply(fd, 5s));
        return fd;
    };
    Connections a;
    for (int i = 0; i < 4; ++i)
        a.fds.push_back(openIdle("127.0.0.1"));
    // A fifth from the same address: the oldest of that address goes.
    a.fds.push_back(openIdle("127.0.0.1"));
    // With the fifth, a.fds[0] goes and a.fds[1] to a.fds[4] remain, exactly the 4 allowed. The
    // short wait on the next one shows that no more than one was given up.
    EXPECT_TRUE(closedWithin(a.fds[0], 2000ms));
    EXPECT_FALSE(closedWithin(a.fds[1], 100ms));
    // Two from another address fill the server (6); a third from there closes the oldest of
    // all, which is of the first address.
    Connections b;
    b.fds.push_back(openIdle("127.0.0.2"));
    b.fds.push_back(openIdle("127.0.0.2"));
    EXPECT_FALSE(closedWithin(a.fds[1], 100ms));
    // The second address now has 3 connections, still below its own cap of 4, but the total would
    // be 4 + 3 = 7. Only the overall cap applies, and its victim comes from the other address.
    b.fds.push_back(openIdle("127.0.0.2"));
    EXPECT_TRUE(closedWithin(a.fds[1], 2000ms));
    for (std::size_t i = 2; i < a.fds.size(); ++i)
        EXPECT_FALSE(closedWithin(a.fds[i], 50ms)) << i;
    for (int fd : b.fds)
        EXPECT_FALSE(closedWithin(fd, 50ms));
}

TEST_F(Hostile, TheListenBacklogHoldsOverAThousandConnectionsNotYetAccepted) {
    start({});
    const std::string subscriber = newSubscriber();
    // A server that accepts nothing for a while: only the backlog holds the handshakes.
    server_->signal(SIGSTOP);
    Connections waiting;
    for (int i = 0; i < 1100; ++i) {
        // Non-blocking, so that connect returns at once. A blocking one would hang on the first
        // handshake the backlog has no room for, with the server stopped and nobody to accept.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        waiting.fds.push_back(fd);
    }
    // The kernel completes handshakes by itself while the process is stopped; this gives it time
    // to do so.
    std::this_thread::sleep_for(300ms);
    int established = 0;
    for (int fd : waiting.fds) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        // A socket becomes writable both when its connect succeeds and when it fails, so SO_ERROR
        // has to tell the two apart. One still waiting for its handshake is not writable and is
        // not counted.
        if (::poll(&p, 1, 0) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
            error == 0)
            ++established;
    }
    // Resumed before the checks, so that a failed one cannot leave a stopped process behind that
    // would not act on SIGTERM.
    server_->signal(SIGCONT);
    EXPECT_GE(established, 1025);
    // Once it runs again, the waiting ones are served.
    const int fd = waiting.fds.back();
    // The last socket may still be connecting if it found the backlog full. In blocking mode the
    // send waits for the handshake, where a non-blocking one would fail at once.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ASSERT_TRUE(sendAll(fd, get(pageOf(subscriber))));
    const auto r = readReply(fd, 10s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST_F(Hostile, HeaderLimitsAnswer414And431AndFloodsStayInBoundedMemory) {
    start({});
    const std::string subscriber = newSubscriber();
    auto fields = [](int n, std::size_t valueSize) {
        std::string h;
        for (int i = 0; i < n; ++i)
            h += "X-Field-" + std::to_string(i) + ": " + std::string(valueSize, 'v') + "\r\n";
        return h;
    };
    const std::string page = pageOf(subscriber);
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"request line just within 8 KiB",
         get(page + "&pad=" + std::string(8000 - page.size(), 'p')), 200},
        {"request line beyond 8 KiB", get(page + "&pad=" + std::string(8300, 'p')), 414},
        {"a request line that never ends", "GET /" + std::string(40000, 'p'), 414},
        {"99 more fields make 100", get(page, fields(99, 10)), 200},
        {"101 fields", get(page, fields(101, 10)), 431},
        {"15 KiB of fields", get(page, fields(15, 1000)), 200},
        {"17 KiB of fields", get(page, fields(17, 1000)), 431},
        {"one 20 KiB field", get(page, fields(1, 20000)), 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = connectTo(port_);
        sendAll(fd, c.request);
        const auto r = readReply(fd, 5s);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        ::close(fd);
    }

    // A hundred connections sending 8 KB header lines as fast as they can: each is cut off
    // with 431, and the server holds no more than its header limit for each meanwhile.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(freshClientMillis(port_, page));
    const long idleKib = procStatusKib(server_->pid(), "VmRSS");
    ASSERT_GT(idleKib, 0);
    Connections flood;
    for (int i = 0; i < 100; ++i) {
        flood.fds.push_back(connectTo(port_));
        sendAll(flood.fds.back(), "GET " + page + " HTTP/1.1\r\n");
    }
    std::vector<std::thread> senders;
    std::atomic<int> cutOff{0};
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            const std::string line = "X-Flood: " + std::string(8192, 'f') + "\r\n";
            for (std::size_t i = static_cast<std::size_t>(t); i < flood.fds.size(); i += 4) {
                // Up to 1 GB each, were it taken, until the server answers.
                const int fd = flood.fds[i];
                for (int n = 0; n < 131072 && sendAll(fd, line); ++n) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 0) == 1)
                        break;
                }
                if (auto r = readReply(fd, 5s); r && r->status == 431)
                    ++cutOff;
            }
        });
    for (auto& s : senders)
        s.join();
    const long peakKib = procStatusKib(server_->pid(), "VmHWM");
    EXPECT_EQ(cutOff.load(), 100);
    EXPECT_LT(peakKib - idleKib, 64 * 1024) << "idle " << idleKib << " KiB, peak " << peakKib;
    std::printf("server resident memory: %ld KiB idle, %ld KiB at the peak of 100 floods\n",
                idleKib, peakKib);
    EXPECT_LT(slowestFreshClient(subscriber), kFreshClientBoundMs);
}

TEST_F(Hostile, RacingDebitsChargeOnceAndNeverBelowZero) {
    start({});
    Connections racers;
    for (int i = 0; i < 64; ++i)
        racers.fds.push_back(connectTo(port_));
    std::vector<std::string> subscribers;
    int charged = 0, owned = 0, other = 0;
    for (int run = 0; run < 100; ++run) {
        const std::string subscriber = newSubscriber();
        ASSERT_EQ(subscriber.size(), 26u);
        subscribers.push_back(subscriber);
        // 1005 costs 15 of the 500 welcome credits.
        const auto replies = together(
            racers.fds,
            {get("/catalogue?requestid=3&imageid=1005&type=10&subscriberid=" + subscriber)});
        int chargedHere = 0;
        for (const auto& r : replies) {
            ASSERT_TRUE(r);
            const std::string text = secondField(r->body);
            if (text.find("is now in My Stuff. 485 credits left.") != std::string::npos)
                ++chargedHere;
            else if (text.find("is already in My Stuff.") != std::string::npos)
                ++owned;
            else
                ++other;
        }
        EXPECT_EQ(chargedHere, 1) << "run " << run;
        charged += chargedHere;
    }
    EXPECT_EQ(charged, 100);
    EXPECT_EQ(owned, 100 * 63);
    EXPECT_EQ(other, 0);

    // 20 credits left and 30 debits of tones of 5 to 15 credits at once: what is taken never
    // exceeds what there is.
    const std::string poor = newSubscriber();
    {
        const int fd = connectTo(port_);
        for (int i = 0; i < 480; ++i) { // 1-credit tones of the generated category
            sendAll(fd, get("/catalogue?requestid=3&type=10&imageid=" +
                            std::to_string(1000000 + i) + "&subscriberid=" + poor));
            ASSERT_TRUE(readReply(fd, 5s));
        }
        ::close(fd);
    }
    std::vector<std::string> debits;
    for (int id = 1001; id <= 1009; ++id)
        debits.push_back(get("/catalogue?requestid=3&type=10&imageid=" + std::to_string(id) +
                             "&subscriberid=" + poor));
    Connections poorRacers;
    for (int i = 0; i < 30; ++i)
        poorRacers.fds.push_back(connectTo(port_));
    together(poorRacers.fds, debits);

    sqlite3* db = stopAndOpenDatabase();
    ASSERT_TRUE(db);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM subscribers WHERE credits < 0"), 0);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM (SELECT 1 FROM ledger WHERE kind = 'debit' "
                         "GROUP BY subscriber, item HAVING COUNT(*) > 1)"),
              0)
        << "an item charged twice";
    for (const auto& s : subscribers) {
        EXPECT_EQ(scalar(db, "SELECT credits FROM subscribers WHERE id = '" + s + "'"), 485);
        EXPECT_EQ(scalar(db, "SELECT SUM(amount) FROM ledger WHERE subscriber = '" + s + "'"), 485);
    }
    const long long left = scalar(db, "SELECT credits FROM subscribers WHERE id = '" + poor + "'");
    EXPECT_GE(left, 0);
    EXPECT_EQ(scalar(db, "SELECT SUM(amount) FROM ledger WHERE subscriber = '" + poor + "'"), left);
    EXPECT_LT(left, 20) << "something could be bought with 20 credits";
    sqlite3_close(db);
}

// The defaults give 8000 * 0.5 = 4000 samples of a low sine at about a third of full scale, a
// small recording that is quick to send.
std::string wave(int sampleRate = 8000, double seconds = 0.5) {
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    for (int i = 0; i < static_cast<int>(sampleRate * seconds); ++i)
        pcm.samples.push_back(0.3f * static_cast<float>(std::sin(i * 0.05)));
    return ToneSynth::encodeWav(pcm);
}

// The length is text and goes into the header as it is, so a caller can announce a negative or
// oversized one, or slip in a second Content-Length line. The head ends with the blank line; the
// body is the caller's to add.
std::string uploadHead(const std::string& subscriber, const std::string& length) {
    return "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nsubscriberid: " + subscriber +
           "\r\nid: test.qcp\r\nfile-name: test.qcp\r\nSeq: 1\r\ntotal-chunks: 1\r\n"
           "themeid: 1005\r\ncontent-type: audio/wav\r\nContent-Length: " +
           length + "\r\n\r\n";
}

TEST_F(Hostile, LikeItRacesMakeOneVoiceTone) {
    start({});
    const std::string subscriber = newSubscriber();
    const std::string recording = wave();
    const int fd = connectTo(port_);
    ASSERT_TRUE(sendAll(fd, uploadHead(subscriber, std::to_string(recording.size())) + recording));
    const auto up = readReply(fd, 10s);
    ::close(fd);
    ASSERT_TRUE(up);
    ASSERT_EQ(up->body.rfind("0|", 0), 0u) << up->body.substr(0, 200);
    // 0|Recording received|voice key|temp key|...
    std::vector<std::string> f;
    // Takes the first four fields, so f[2] is the voice key and f[3] the temp key that every racer
    // sends back below.
    for (std::size_t at = 0, n = 0; n < 4; ++n) {
        const auto bar = up->body.find('|', at);
        f.push_back(up->body.substr(at, bar - at));
        at = bar + 1;
    }
    Connections racers;
    for (int i = 0; i < 64; ++i)
        racers.fds.push_back(connectTo(port_));
    const auto replies = together(
        racers.fds, {get("/catalogue?requestid=135&imageid=1005&tempfilekey=" + f[3] +
                         "&voicefilekey=" + f[2] + "&imagename=Mine&subscriberid=" + subscriber)});
    // Every racer must succeed, and a set keeps equal ids once: a single entry means the losers
    // were given the winner's voice tone and not an error or a copy.
    std::set<std::string> ids;
    for (const auto& r : replies) {
        ASSERT_TRUE(r);
        ASSERT_EQ(r->body.rfind("0|", 0), 0u) << r->body;
        ids.insert(secondField(r->body));
    }
    EXPECT_EQ(ids.size(), 1u) << "one voice tone for one recording";
    sqlite3* db = stopAndOpenDatabase();
    ASSERT_TRUE(db);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM voice_tones"), 1);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM list_items WHERE list = 0"), 1);
    sqlite3_close(db);
}

TEST_F(Hostile, BodiesMustBeAsLongAsTheySayAndLengthsBelievable) {
    start({"--body-timeout", "1"});
    const std::string subscriber = newSubscriber();
    const std::string recording = wave();
    struct Case {
        const char* what;
        std::string length;
        std::string body;
        bool halfClose;
        int status;
        double withinMs;
    } cases[] = {
        {"100 bytes short, then the client ends its side", std::to_string(recording.size() + 100),
         recording, true, 400, 1000},
        {"100 bytes short, then silence", std::to_string(recording.size() + 100), recording, false,
         400, 4000},
        {"negative", "-5", "", false, 400, 1000},
        {"2^64", "18446744073709551616", "", false, 400, 1000},
        {"two lengths that differ", std::to_string(recording.size()) + "\r\nContent-Length: 7",
         recording, false, 400, 1000},
        {"2 GB announced", "2147483648", "", false, 413, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = connectTo(port_);
        const auto started = Clock::now();
        sendAll(fd, uploadHead(subscriber, c.length) + c.body);
        if (c.halfClose)
            ::shutdown(fd, SHUT_WR);
        const auto r = readReply(fd, 8s);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_LT(millisSince(started), c.withinMs);
        if (c.status == 413) {
            EXPECT_NE(r->body.find("too large"), std::string::npos) << r->body;
        }
        EXPECT_TRUE(closedWithin(fd, 2000ms));
        ::close(fd);
    }
    // 100 bytes too many: the request ends where its length says, so the recording is cut
    // short and refused for it, and what follows is no request.
    {
        const int fd = connectTo(port_);
        const std::string cut = std::to_string(recording.size() - 100);
        sendAll(fd, uploadHead(subscriber, cut) + recording);
        std::string rest;
        const auto r = readReply(fd, 5s, &rest);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body.rfind("6|", 0), 0u) << r->body;
        EXPECT_NE(r->body.find("claims"), std::string::npos) << r->body;
        ::close(fd);
    }
    // A body on a catalogue request is refused unread.
    {
        const int fd = connectTo(port_);
        const auto started = Clock::now();
        sendAll(fd, get(pageOf(subscriber), "Content-Length: 67108864\r\n"));
        const auto r = readReply(fd, 5s);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 413);
        EXPECT_LT(millisSince(started), 1000);
        ::close(fd);
    }
    // The honest one is stored, and only it; asked first whether it may come, as curl does
    // for large bodies.
    const int fd = connectTo(port_);
    std::string head = uploadHead(subscriber, std::to_string(recording.size()));
    head.insert(head.size() - 2, "Expect: 100-continue\r\n");
    sendAll(fd, head);
    char interim[64] = {};
    ASSERT_GT(::recv(fd, interim, sizeof interim - 1, 0), 0);
    EXPECT_STREQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    sendAll(fd, recording);
    const auto ok = readReply(fd, 10s);
    ::close(fd);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->body.rfind("0|", 0), 0u) << ok->body.substr(0, 200);
    sqlite3* db = stopAndOpenDatabase();
    ASSERT_TRUE(db);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM uploads"), 1);
    sqlite3_close(db);
}

TEST_F(Hostile, ABodyHasTimeInProportionToItsLength) {
    // 0.5 s plus the length at 100,000 bytes a second: about 0.9 s for this recording.
    start({"--body-timeout", "0.5", "--min-body-rate", "100000"});
    const std::string subscriber = newSubscriber();
    const std::string recording = wave(8000, 2.5);
    // The timings below depend on this size: about 40,000 bytes at 100,000 a second add 0.4 s to
    // the fixed 0.5 s.
    ASSERT_GT(recording.size(), 39000u);
    auto trickle = [&](std::chrono::milliseconds pause) {
        const int fd = connectTo(port_);
        sendAll(fd, uploadHead(subscriber, std::to_string(recording.size())));
        // Rounding up by one byte makes eight pieces, with no tiny ninth one for the remainder.
        const std::size_t piece = recording.size() / 8 + 1;
        for (std::size_t at = 0; at < recording.size(); at += piece) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1 || !sendAll(fd, recording.substr(at, piece)))
                break; // answered early: stop sending, as a client would
            std::this_thread::sleep_for(pause);
        }
        auto r = readReply(fd, 5s);
        ::close(fd);
        return r;
    };
    // Longer than the fixed part alone, within the allowance: served.
    const auto steady = trickle(75ms);
    ASSERT_TRUE(steady);
    EXPECT_EQ(steady->status, 200);
    EXPECT_EQ(steady->body.rfind("0|", 0), 0u) << steady->body.substr(0, 100);
    // Slower than the rate: cut off at the deadline, not stored.
    const auto started = Clock::now();
    // At this pace the last piece would leave after 1.75 s, well past the deadline of about 0.9 s,
    // so the answer arrives while pieces are still outstanding.
    const auto slow = trickle(250ms);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 400);
    EXPECT_LT(millisSince(started), 2500);
    sqlite3* db = stopAndOpenDatabase();
    ASSERT_TRUE(db);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM uploads"), 1);
    sqlite3_close(db);
}

} // namespace

TEST_F(Hostile, BodiesInFlightStayWithinTheirBudgetWhateverTheCrowd) {
    // The defaults: 128 MiB of bodies in all, 32 MiB from one address, uploads of 2 MiB.
    start({});
    const std::string subscriber = newSubscriber();
    ASSERT_EQ(subscriber.size(), 26u);
    const pid_t pid = server_->pid();
    const long before = procStatusKib(pid, "VmRSS");
    ASSERT_GT(before, 0);
    {
        // The peak resident size counts from here.
        std::ofstream peak("/proc/" + std::to_string(pid) + "/clear_refs");
        peak << "5";
        peak.flush();
        ASSERT_TRUE(peak.good());
    }
    constexpr std::size_t kLength = 2048 * 1024;
    constexpr int kConnections = 2500;
    const char* const from[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    // Of an unknown subscriber, so that a body once whole is answered at once.
    std::string head = uploadHead("0000000000000000", std::to_string(kLength));
    head.insert(head.size() - 2, "Expect: 100-continue\r\n");
    Connections crowd;
    for (int i = 0; i < kConnections; ++i) {
        crowd.fds.push_back(connectTo(port_, from[i % 3]));
        ASSERT_GE(crowd.fds.back(), 0) << i;
        ASSERT_TRUE(sendAll(crowd.fds.back(), head));
    }
    // Each is told from its header whether its body may come: 100 Continue, or 503.
    std::map<std::string, std::vector<int>> admitted;
    int refused = 0;
    for (int i = 0; i < kConnections; ++i) {
        const auto r = readReply(crowd.fds[static_cast<std::size_t>(i)], 30s);
        ASSERT_TRUE(r) << i;
        if (r->status == 100) {
            admitted[from[i % 3]].push_back(crowd.fds[static_cast<std::size_t>(i)]);
        } else {
            EXPECT_EQ(r->status, 503) << r->body;
            EXPECT_NE(r->body.find("too many recordings at once"), std::string::npos) << r->body;
            ++refused;
        }
    }
    for (const char* address : from)
        EXPECT_EQ(admitted[address].size(), 16u) << address << ": its 32 MiB, in 2 MiB bodies";
    EXPECT_EQ(refused, kConnections - 48);
    // Another address finds room left in the budget for an honest upload.
    {
        const std::string recording = wave();
        const int fd = connectTo(port_, "127.0.0.5");
        sendAll(fd, uploadHead(subscriber, std::to_string(recording.size())) + recording);
        const auto r = readReply(fd, 20s);
        ::close(fd);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body.rfind("0|", 0), 0u) << r->body.substr(0, 200);
    }
    // The admitted bodies come whole, all but their last byte first, so that the server holds
    // them all at once before it answers any.
    const std::string body(kLength - 1, 'b');
    for (const auto& [address, fds] : admitted)
        for (int fd : fds)
            ASSERT_TRUE(sendAll(fd, body));
    for (const auto& [address, fds] : admitted)
        for (int fd : fds) {
            ASSERT_TRUE(sendAll(fd, "b"));
            const auto r = readReply(fd, 30s);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->body.rfind("3|", 0), 0u) << r->body;
        }
    const long peak = procStatusKib(pid, "VmHWM");
    std::printf("2,500 uploads from three addresses: resident %ld MiB before, peak %ld MiB "
                "(+%ld MiB)\n",
                before / 1024, peak / 1024, (peak - before) / 1024);
    EXPECT_LT(peak - before, 256 * 1024) << "KiB above the resident size before the crowd";
}
