// Three server executables on one PostgreSQL database of a private cluster, behind nginx with
// the shipped load-balancer configuration, every request through nginx: racing debits, uploads
// at the size limit and their like-its on other processes, which requests nginx sends on to
// another process when one fails, and a process killed under load.
#include "DebitChecks.h"
#include "HostileClients.h"
#include "NginxProcess.h"
#include "PostgresCluster.h"
#include "ServerProcess.h"
#include "ToneSynth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace hostile;
using testing_process::NginxProcess;
using testing_process::ServerProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kFirstContact =
    "/catalogue?requestid=0&appid=quilloras&versionid=1&deviceid=lb&mdn=&platform=";
constexpr std::size_t kMaxUpload = 2048 * 1024; // the server's default --max-upload

// Counts hits that do not overlap, since the search goes on behind each one: "aa" is found once in
// "aaa". `what` must not be empty, or the search would never move on.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

/// A mono 16-bit WAVE file of the given samples.
std::string wave(std::size_t samples, int rate = 8000) {
    Pcm pcm;
    pcm.sampleRate = rate;
    for (std::size_t i = 0; i < samples; ++i)
        pcm.samples.push_back(0.3f * static_cast<float>(std::sin(static_cast<double>(i) * 0.05)));
    return ToneSynth::encodeWav(pcm);
}

std::string upload(const std::string& subscriber, const std::string& body) {
    return "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nsubscriberid: " + subscriber +
           "\r\nSeq: 1\r\ntotal-chunks: 1\r\nthemeid: 1005\r\ncontent-type: audio/wav\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class BehindNginx : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { raiseDescriptorLimit(); }
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-behind-nginx-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        shared_ = tmpl;
        std::ofstream(shared_ / "log.key") << "00112233445566778899aabbccddeeff\n";
        static int databases = 0;
        uri_ = PostgresCluster::shared().createDatabase("lb_" + std::to_string(::getpid()) + "_" +
                                                        std::to_string(++databases));
        // A recording of the size limit lasts 21.8 s at 48 kHz, longer than its theme allows
        // (15 s): the slack lets the size be what is tried here.
        for (int i = 0; i < 3; ++i)
            servers_.push_back(std::make_unique<ServerProcess>(std::vector<std::string>{
                "--port", "0", "--db", uri_, "--db-pool", "4", "--db-timeout", "1", "--threads",
                "2", "--recording-slack", "10", "--outbox", (shared_ / "outbox").string(),
                "--uploads-dir", (shared_ / "uploads").string(), "--log-key-file",
                (shared_ / "log.key").string(),
                // The kill test writes feedback as fast as it can; the shared limits are short
                // enough to be seen holding across the processes.
                "--answers-per-hour", "0", "--answers-per-address-per-hour", "0",
                "--messages-per-recipient-per-day", "3", "--uploads-per-day", "5",
                "--trusted-proxy", "127.0.0.1"}));
        std::vector<int> ports;
        for (auto& s : servers_) {
            ports.push_back(s->waitForPort());
            ASSERT_GT(ports.back(), 0) << s->log();
        }
        nginx_ = std::make_unique<NginxProcess>(ports);
        ASSERT_TRUE(nginx_->waitUntilListening()) << nginx_->errorLog();
    }
    void TearDown() override {
        nginx_.reset();
        servers_.clear();
        std::error_code ec;
        fs::remove_all(shared_, ec);
    }

    /// One request through nginx on a connection of its own; nothing when no answer came.
    std::optional<Reply> ask(const std::string& request) const {
        return askOnce(nginx_->port(), request, 20s);
    }
    std::string newSubscriber() const {
        const auto r = ask(get(kFirstContact));
        return r ? secondField(r->body) : std::string();
    }
    std::string sql(const std::string& statement) const {
        return PostgresCluster::query(uri_, statement);
    }
    /// How many access lines holding `what` each process has written.
    std::vector<std::size_t> served(const std::string& what) const {
        std::vector<std::size_t> n;
        for (const auto& s : servers_)
            n.push_back(countOf(s->log(), what));
        return n;
    }
    /// The process that wrote one more such line than `before` says (the line may follow the
    /// answer by a moment); -1 when none did within 5 s.
    int servedBy(const std::string& what, const std::vector<std::size_t>& before) const {
        // 100 rounds of 50 ms make the 5 s. The lowest index wins if several counts grew, so only
        // one matching request may be under way; `before` must come from served() with the same
        // `what`.
        for (int i = 0; i < 100; ++i) {
            const auto now = served(what);
            for (std::size_t p = 0; p < now.size(); ++p)
                if (now[p] > before[p])
                    return static_cast<int>(p);
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }
    /// The feedback texts stored for the subscriber, each as often as it is stored.
    std::multiset<std::string> storedFeedback(const std::string& subscriber) const {
        // The texts come back as one string, such as a|b|a, which becomes {a, a, b}; repeats
        // survive for the tests to find. A text must not contain the separator itself.
        const std::string stored = sql("SELECT string_agg(text, '|') FROM feedback WHERE "
                                       "subscriber = '" +
                                       subscriber + "'");
        if (stored.empty())
            return {};
        const auto texts = splitFields(stored);
        return {texts.begin(), texts.end()};
    }
    static std::string feedback(const std::string& subscriber, const std::string& text) {
        return get("/catalogue?requestid=10&id=1&feedback=" + text + "&subscriberid=" + subscriber);
    }

    fs::path shared_;
    std::string uri_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::unique_ptr<NginxProcess> nginx_;
};

TEST_F(BehindNginx, RacingDebitsChargeOnceAndNeverBelowZero) {
    std::vector<int> racers;
    for (int i = 0; i < 24; ++i)
        racers.push_back(connectTo(nginx_->port()));
    for (int run = 0; run < 30; ++run) {
        const std::string subscriber = newSubscriber();
        ASSERT_EQ(subscriber.size(), 26u);
        int charged = 0, already = 0;
        for (const auto& r : together(racers, {get("/catalogue?requestid=3&imageid=1005&type=10"
                                                   "&subscriberid=" +
                                                   subscriber)})) {
            ASSERT_TRUE(r);
            const std::string text = secondField(r->body);
            charged += text.find("is now in My Stuff. 485 credits left.") != std::string::npos;
            already += text.find("is already in My Stuff.") != std::string::npos;
        }
        EXPECT_EQ(charged, 1) << "run " << run;
        EXPECT_EQ(already, 23) << "run " << run;
    }

    // 20 credits left, and the debits of nine tones of 5 to 15 credits at once.
    const std::string poor = newSubscriber();
    for (int i = 0; i < 480; ++i) // 1-credit tones of the generated category
        ASSERT_TRUE(ask(get("/catalogue?requestid=3&type=10&imageid=" +
                            std::to_string(1000000 + i) + "&subscriberid=" + poor)));
    std::vector<std::string> debits;
    for (int id = 1001; id <= 1009; ++id)
        debits.push_back(get("/catalogue?requestid=3&type=10&imageid=" + std::to_string(id) +
                             "&subscriberid=" + poor));
    // The racers sat idle through those debits, on a loaded machine longer than the
    // keep-alive time: fresh connections race.
    for (int& fd : racers) {
        ::close(fd);
        fd = connectTo(nginx_->port());
    }
    for (const auto& r : together(racers, debits))
        ASSERT_TRUE(r) << "a racing debit without an answer";
    for (int fd : racers)
        ::close(fd);

    for (std::size_t debitsServed : served(" request=3 status=200 error=0 "))
        EXPECT_GT(debitsServed, 0u) << "nginx gave every process debits";
    expectRacingDebitsHeld(uri_, poor);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM subscribers WHERE credits = 485"), "30");
}

TEST_F(BehindNginx, UploadsUpToTheServersLimitPassAndTheirLikeItsLandElsewhere) {
    const std::string subscriber = newSubscriber();
    ASSERT_EQ(subscriber.size(), 26u);

    // A recording of exactly the server's limit reaches a process; one byte more is refused.
    const std::string largest = wave((kMaxUpload - 44) / 2, 48000);
    ASSERT_EQ(largest.size(), kMaxUpload);
    const auto uploadsBefore = served("POST /upload ");
    const auto fits = ask(upload(subscriber, largest));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
    EXPECT_EQ(fits->body.rfind("0|", 0), 0u) << fits->body.substr(0, 200);
    EXPECT_GE(servedBy("POST /upload ", uploadsBefore), 0);
    const auto tooLarge = ask(upload(subscriber, largest + '\0'));
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);

    // Each like-it goes to the process after the one that stored its recording, and finds it.
    const std::string recording = wave(16000);
    for (int pair = 0; pair < 3; ++pair) {
        SCOPED_TRACE(pair);
        const auto before = served("POST /upload request=- status=200 error=0 ");
        const auto up = ask(upload(subscriber, recording));
        ASSERT_TRUE(up);
        ASSERT_EQ(up->body.rfind("0|", 0), 0u) << up->body.substr(0, 200);
        const int storedBy = servedBy("POST /upload request=- status=200 error=0 ", before);
        const auto keys = splitFields(up->body, 4); // 0|Recording received|voice key|temp key|

        const auto likesBefore = served(" request=135 status=200 error=0 ");
        const auto liked =
            ask(get("/catalogue?requestid=135&imageid=1005&tempfilekey=" + keys[3] +
                    "&voicefilekey=" + keys[2] + "&imagename=Mine&subscriberid=" + subscriber));
        ASSERT_TRUE(liked);
        EXPECT_EQ(liked->body.rfind("0|", 0), 0u) << liked->body;
        const int likedBy = servedBy(" request=135 status=200 error=0 ", likesBefore);
        EXPECT_GE(storedBy, 0);
        EXPECT_GE(likedBy, 0);
        EXPECT_NE(storedBy, likedBy);
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM voice_tones WHERE subscriber = '" + subscriber + "'"), "3");
}

TEST_F(BehindNginx, LimitsCountedInTheDatabaseHoldAcrossProcesses) {
    // Six subscribers send one gift each to the same address, nginx taking them to each
    // process in turn: three messages reach the outbox, whichever process sent them.
    const auto giftsBefore = served(" request=136 status=200 error=0 ");
    int sent = 0, refused = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string subscriber = newSubscriber();
        ASSERT_EQ(subscriber.size(), 26u);
        const auto r = ask(get("/catalogue?requestid=136&imageid=1001&from=Me&fordownload=1"
                               "&to=friend@example.com%7C0%7C&subscriberid=" +
                               subscriber));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        sent += r->body.rfind("0|", 0) == 0;
        refused += r->body.rfind("7|", 0) == 0 &&
                   r->body.find("may receive 3 gift messages a day") != std::string::npos;
    }
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM gifts WHERE recipient = 'friend@example.com'"), "3");
    std::size_t processesThatSent = 0;
    // The access lines are written by each process's log a moment after the answers.
    auto giftsAfter = served(" request=136 status=200 error=");
    auto sum = [](const std::vector<std::size_t>& v) {
        return std::accumulate(v.begin(), v.end(), std::size_t{0});
    };
    for (int i = 0; i < 200 && sum(giftsAfter) < sum(giftsBefore) + 6; ++i) {
        std::this_thread::sleep_for(50ms);
        giftsAfter = served(" request=136 status=200 error=");
    }
    for (std::size_t p = 0; p < giftsAfter.size(); ++p)
        processesThatSent += giftsAfter[p] > giftsBefore[p];
    EXPECT_GT(processesThatSent, 1u) << "the gifts went to more than one process";

    // One subscriber's uploads of a day, likewise.
    const std::string subscriber = newSubscriber();
    const std::string recording = wave(8000);
    int stored = 0;
    for (int i = 0; i < 8; ++i) {
        const auto r = ask(upload(subscriber, recording));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        if (r->body.rfind("0|", 0) == 0)
            ++stored;
        else
            EXPECT_NE(r->body.find("You may upload 5 recordings a day."), std::string::npos)
                << r->body.substr(0, 200);
    }
    EXPECT_EQ(stored, 5);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM uploads WHERE subscriber = '" + subscriber + "'"), "5");
}

TEST_F(BehindNginx, ReadsMoveOnToALiveProcessAndWritesGoOutOnce) {
    const std::string subscriber = newSubscriber();
    ASSERT_EQ(subscriber.size(), 26u);
    // Every process holds its requests unanswered, then two of them die: a request nginx sent
    // to those either moves on to the third or fails, as its kind says.
    for (auto& s : servers_)
        s->signal(SIGSTOP);
    std::vector<int> reads, writes;
    for (int i = 0; i < 6; ++i) {
        writes.push_back(connectTo(nginx_->port()));
        ASSERT_TRUE(sendAll(writes.back(), feedback(subscriber, "once-" + std::to_string(i))));
        reads.push_back(connectTo(nginx_->port()));
        ASSERT_TRUE(sendAll(reads.back(), get("/catalogue?requestid=4&categoryid=10&startindex=0"
                                              "&subscriberid=" +
                                              subscriber)));
    }
    std::this_thread::sleep_for(1s); // nginx passes them on at once; it waits 15 s for answers
    servers_[1]->signal(SIGKILL);
    servers_[2]->signal(SIGKILL);
    servers_[0]->signal(SIGCONT);

    for (int fd : reads) {
        const auto r = readReply(fd, 20s);
        ::close(fd);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body.rfind("0|", 0), 0u) << r->body.substr(0, 200);
    }
    std::set<std::string> acknowledged;
    int failed = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto r = readReply(writes[i], 20s);
        ::close(writes[i]);
        ASSERT_TRUE(r);
        if (r->status == 200 && r->body.rfind("0|", 0) == 0)
            acknowledged.insert("once-" + std::to_string(i));
        else
            EXPECT_EQ(r->status, 502) << r->body.substr(0, 200);
        failed += r->status == 502;
    }
    EXPECT_GT(failed, 0) << "some writes went to the processes that died";
    const auto kept = storedFeedback(subscriber);
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), acknowledged)
        << "a write another process got after the first one failed";
    EXPECT_EQ(kept.size(), acknowledged.size());

    // nginx's own log: the reads the dead processes held were tried again, no write was.
    const std::string log = nginx_->accessLog();
    std::size_t readsMoved = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const bool twice = line.find("upstream=127.0.0.1:") != std::string::npos &&
                           line.find(", 127.0.0.1:") != std::string::npos;
        if (line.find("requestid=10&") != std::string::npos) {
            EXPECT_FALSE(twice) << line;
        }
        readsMoved += twice && line.find("requestid=4&") != std::string::npos;
    }
    EXPECT_GT(readsMoved, 0u) << log;
}

TEST_F(BehindNginx, AProcessKilledUnderLoadLosesNoAcknowledgedWrite) {
    const std::string subscriber = newSubscriber();
    ASSERT_EQ(subscriber.size(), 26u);
    std::atomic<bool> stop{false};
    Acknowledged acknowledged;
    std::atomic<int> writesFailed{0}, readsFailed{0}, reads{0};
    std::vector<std::thread> clients;
    for (int w = 0; w < 4; ++w)
        clients.emplace_back([&, w] {
            for (int n = 0; !stop; ++n) {
                const std::string text = "write-" + std::to_string(w) + "-" + std::to_string(n);
                const auto r = ask(feedback(subscriber, text));
                if (r && r->status == 200 && r->body.rfind("0|", 0) == 0)
                    acknowledged.add(text);
                else
                    ++writesFailed;
            }
        });
    for (int w = 0; w < 2; ++w)
        clients.emplace_back([&] {
            while (!stop) {
                const auto r = ask(get("/catalogue?requestid=4&categoryid=10&startindex=0"
                                       "&subscriberid=" +
                                       subscriber));
                ++reads;
                if (!r || r->status != 200 || r->body.rfind("0|", 0) != 0)
                    ++readsFailed;
            }
        });
    auto waitForMore = [&](std::size_t more) { return acknowledged.waitForMore(more, 20s); };

    EXPECT_TRUE(waitForMore(100));
    servers_[1]->signal(SIGKILL);
    const auto servedAtKill = served(" request=10 status=200 error=0 ");
    EXPECT_TRUE(waitForMore(200)) << "nginx carries on with the other two";
    stop = true;
    for (auto& t : clients)
        t.join();

    const auto servedAfter = served(" request=10 status=200 error=0 ");
    EXPECT_GT(servedAfter[0], servedAtKill[0]);
    EXPECT_GT(servedAfter[2], servedAtKill[2]);
    EXPECT_EQ(readsFailed, 0) << "of " << reads << " reads";
    const auto kept = storedFeedback(subscriber);
    std::size_t lost = 0;
    for (const auto& text : acknowledged.texts())
        lost += kept.count(text) ? 0 : 1;
    EXPECT_EQ(lost, 0u) << "of " << acknowledged.count() << " acknowledged writes";
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()).size(), kept.size())
        << "a write stored twice";
    std::printf("%zu writes acknowledged, %d failed while a process died; %d reads\n",
                acknowledged.count(), writesFailed.load(), reads.load());
}

} // namespace
