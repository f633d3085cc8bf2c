// What one client may make the server keep, tried against the server executable on SQLite and
// on PostgreSQL with short limits on its command line: recordings past their theme's length,
// uploads past a subscriber's bytes, a store past its disk budget, subscribers that never come
// back, texts long in bytes, ids that would tell how many there are, and line breaks in mail.
#include "HostileClients.h"
#include "PostgresCluster.h"
#include "ServerProcess.h"
#include "ToneSynth.h"

#include "UrlCoding.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <random>
#include <set>

namespace {

using namespace hostile;
using testing_process::ServerProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// A recording of the client's kind: mono 16-bit PCM at the rate, a tone that does not
/// compress to nothing.
std::string recording(double seconds, int sampleRate = 8000) {
    // The sample count is the product cut to an integer, so 15.4 s at 8000 Hz gives 123200
    // samples, or 246400 bytes of PCM at two bytes each. The inner sine slowly shifts the phase of
    // the outer one, which keeps the tone from being one short cycle repeated.
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    for (int i = 0; i < static_cast<int>(sampleRate * seconds); ++i)
        pcm.samples.push_back(0.3f * static_cast<float>(std::sin(i * 0.07 + std::sin(i * 0.0013))));
    return ToneSynth::encodeWav(pcm);
}

/// Whether every CR is followed by LF and every LF follows a CR.
bool onlyCrlf(const std::string& m) {
    // Each character is judged with its neighbour, so a CR at the very end and an LF at the very
    // start both fail. An empty text passes, which is why a caller also has to make sure that
    // there was something to check.
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i] == '\r' && (i + 1 >= m.size() || m[i + 1] != '\n'))
            return false;
        if (m[i] == '\n' && (i == 0 || m[i - 1] != '\r'))
            return false;
    }
    return true;
}

/// A recording of noise, which neither PostgreSQL nor anything else compresses: what it takes
/// on disk is at least its size.
std::string noise(double seconds, int sampleRate) {
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    // The seed comes from the length alone, 14 s giving 14000, so repeated calls with the same
    // arguments return the same bytes and a failing run can be repeated.
    std::mt19937 random(static_cast<unsigned>(seconds * 1000));
    std::uniform_real_distribution<float> sample(-0.3f, 0.3f);
    for (int i = 0; i < static_cast<int>(sampleRate * seconds); ++i)
        pcm.samples.push_back(sample(random));
    return ToneSynth::encodeWav(pcm);
}

// The parameter of the suite: the flag picks the store in SetUp(), start() and sql(), and the name
// becomes the ending of the test's name.
struct Backend {
    const char* name;
    bool postgres;
};

// Gives each test a directory and, for PostgreSQL, a database of its own. A test calls start(),
// talks to the server through ask(), upload() and the helpers built on them, then calls stop()
// before it looks into the store with sql(). Calling start() again after that runs a new server on
// the same data, which is how the tests about ageing and older ids work.
class StorageBounds : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X's in place, so it needs a mutable string, and
        // the path is taken over only after the call.
        std::string tmpl = (fs::temp_directory_path() / "quilloras-bounds-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        state_ = tmpl;
        if (GetParam().postgres) {
            // The process id keeps test processes running side by side apart, and the counter
            // keeps apart the tests within one process.
            static int databases = 0;
            uri_ = PostgresCluster::shared().createDatabase("bounds_" + std::to_string(::getpid()) +
                                                            "_" + std::to_string(++databases));
        }
    }

    void TearDown() override {
        // The server object goes before the directory that holds its store and outbox. The removal
        // uses the overload with an error code, so a leftover file neither throws nor fails the
        // test.
        server_.reset();
        std::error_code ec;
        fs::remove_all(state_, ec);
    }

    /// Starts the server with the options under test, on the test's store and outbox (kept
    /// across restarts).
    void start(std::vector<std::string> args) {
        // Port 0 lets the system choose a free port, which is then read back from the server, so
        // tests can run in parallel without agreeing on numbers.
        args.insert(args.end(), {"--port", "0", "--db",
                                 GetParam().postgres ? uri_ : (state_ / "content.db").string(),
                                 "--outbox", outbox().string()});
        // The new process is created before the assignment destroys the old object. A second
        // start() therefore has to follow a stop(), or two servers would briefly share one store.
        server_ = std::make_unique<ServerProcess>(args);
        port_ = server_->waitForPort();
        ASSERT_GT(port_, 0) << server_->log();
    }
    // Also a check in itself: the server has to end with status 0 on SIGTERM. The object is kept,
    // so its log can still be read afterwards.
    void stop() {
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->waitForExit(), 0) << server_->log();
    }
    /// Statements on the stopped server's store.
    std::string sql(const std::string& statement) {
        // Both branches return text that tests compare directly. For SQLite, columns are joined by
        // "|", rows by line breaks, and NULL becomes an empty text, so a row of 1 and NULL reads
        // "1|". A statement without rows gives an empty string.
        if (GetParam().postgres)
            return PostgresCluster::query(uri_, statement);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((state_ / "content.db").c_str(), &db), SQLITE_OK);
        std::string out;
        char* error = nullptr;
        sqlite3_exec(
            db, statement.c_str(),
            [](void* text, int n, char** values, char**) {
                auto& s = *static_cast<std::string*>(text);
                for (int i = 0; i < n; ++i)
                    s += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
                s += "\n";
                return 0;
            },
            &out, &error);
        // The error text replaces whatever rows were collected, so a failed statement shows up in
        // the comparison that follows instead of passing for an empty result. The message belongs
        // to SQLite's allocator and is released with sqlite3_free().
        if (error) {
            out = error;
            sqlite3_free(error);
        }
        sqlite3_close(db);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    fs::path outbox() const { return state_ / "outbox"; }

    // A refusal is also sent with HTTP status 200, so another status is a test failure here, and
    // callers judge the outcome by field 0: "0" for success, another code with a message in field
    // 1 for a refusal.
    std::vector<std::string> ask(const std::string& query) {
        const auto r = askOnce(port_, get("/catalogue?" + query), 20s);
        EXPECT_TRUE(r && r->status == 200) << query;
        return r ? splitFields(r->body) : std::vector<std::string>{"no answer"};
    }
    std::vector<std::string> ask(const std::string& subscriber, const std::string& query) {
        return ask(query + "&subscriberid=" + percentEncode(subscriber));
    }
    // Calling this twice with the same device id makes two subscribers, which the tests use to get
    // several without inventing devices.
    std::string firstContact(const std::string& deviceId = "bounds-device") {
        const auto f =
            ask("requestid=0&appid=quilloras&versionid=1&deviceid=" + percentEncode(deviceId));
        EXPECT_EQ(f[0], "0") << f[1];
        return f[1];
    }
    // Sends the whole recording as chunk 1 of 1, with subscriber and theme in headers instead of
    // the query. Fields 2 and 3 of an accepted answer are the keys that voiceTone() hands back to
    // name the recording.
    std::vector<std::string> upload(const std::string& subscriber, const std::string& body,
                                    int theme = 1005) {
        const std::string request =
            "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nsubscriberid: " + subscriber +
            "\r\nSeq: 1\r\ntotal-chunks: 1\r\nthemeid: " + std::to_string(theme) +
            "\r\ncontent-type: audio/wav\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        const auto r = askOnce(port_, request, 30s);
        EXPECT_TRUE(r && r->status == 200);
        return r ? splitFields(r->body, 4) : std::vector<std::string>{"no answer", ""};
    }
    /// An upload named with like-it: the voice tone's id.
    std::string voiceTone(const std::string& subscriber, const std::string& body) {
        // This stores a recording of its own before naming it, so a call counts as a further
        // upload against the subscriber's limits. A refused upload yields an empty id, which
        // callers test for.
        const auto u = upload(subscriber, body);
        EXPECT_EQ(u[0], "0") << u[1];
        if (u[0] != "0")
            return {};
        // The keys go back in the opposite order to the one they came in: field 3 is the
        // tempfilekey and field 2 the voicefilekey.
        const auto liked = ask(subscriber, "requestid=135&imageid=1005&tempfilekey=" + u[3] +
                                               "&voicefilekey=" + u[2] + "&imagename=Mine");
        EXPECT_EQ(liked[0], "0") << liked[1];
        return liked[1];
    }

    // Set for PostgreSQL only; with SQLite the store is a file below state_.
    std::string uri_;
    fs::path state_;
    std::unique_ptr<ServerProcess> server_;
    // Belongs to the latest start(), since a restarted server may listen elsewhere.
    int port_ = 0;
};

TEST_P(StorageBounds, ARecordingLongerThanItsThemeAllowsIsRefused) {
    // The demo themes allow 15 s; the client stops where the user does, so half a second more
    // is let through here.
    start({"--recording-slack", "0.5"});
    const std::string s = firstContact();
    // Pins the limit that the cases below are built around, in milliseconds.
    const auto info = ask(s, "requestid=134&imageid=1005");
    ASSERT_EQ(info[2], "15000");
    // With the slack the limit is 15.5 s, so 15.4 passes and 15.6 does not. The rates show that
    // time is measured and not bytes: 16 s at 4000 Hz is refused with 128000 bytes of samples,
    // while 14 s at 48000 Hz is accepted with 1344000.
    struct Case {
        double seconds;
        int rate;
        bool accepted;
    } cases[] = {{2, 8000, true},   {15.4, 8000, true}, {15.6, 8000, false},
                 {60, 8000, false}, {16, 4000, false},  {14, 48000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.rate) + " Hz");
        const auto u = upload(s, recording(c.seconds, c.rate));
        EXPECT_EQ(u[0], c.accepted ? "0" : "6") << u[1];
        if (!c.accepted) {
            // The message names the theme's own length, without the slack.
            EXPECT_NE(u[1].find("at most 15 seconds"), std::string::npos) << u[1];
        }
    }
    stop();
    // The accepted cases are those of 2, 15.4 and 14 seconds.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM uploads"), "3") << "nothing of the refused ones";
}

TEST_P(StorageBounds, UploadsNamedOrNotCountInASubscribersBytes) {
    // 200 KiB: two recordings of 2 s (32 KB, and a tone of 40 KB) fit, a third does not.
    start({"--max-recording-bytes", "200"});
    const std::string s = firstContact(), other = firstContact();
    const std::string twoSeconds = recording(2);
    EXPECT_FALSE(voiceTone(s, twoSeconds).empty()) << "a named one counts too";
    EXPECT_EQ(upload(s, twoSeconds)[0], "0");
    // By the figures above an upload takes about 72 KB with its tone: two make 144 KB, and a third
    // would make 216 KB against the 204800 bytes of 200 KiB.
    const auto refused = upload(s, twoSeconds);
    EXPECT_EQ(refused[0], "5");
    EXPECT_NE(refused[1].find("room for 200 KiB"), std::string::npos) << refused[1];
    EXPECT_EQ(upload(other, twoSeconds)[0], "0") << "a quota each";
    // A named one stays; the unnamed one is swept after its lifetime like before, which gives
    // room again (tested with the sweep of unnamed recordings elsewhere).
    stop();
    // Two from the first subscriber and one from the other; naming a recording keeps its row in
    // this table.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM uploads"), "3");
}

TEST_P(StorageBounds, AStoreAtItsBudgetRefusesWritesAndServesReads) {
    // Room for a few uploads beyond the 6 MiB kept for the largest write.
    std::int64_t budget = 32 << 20;
    // A new PostgreSQL database already takes up space before the server stores anything, so its
    // present size is added to leave the same room as with SQLite.
    if (GetParam().postgres)
        budget +=
            std::stoll(PostgresCluster::query(uri_, "SELECT pg_database_size(current_database())"));
    // The limits per subscriber are raised far out of the way, so that the refusal comes from the
    // budget of the whole store.
    start({"--max-store-bytes", std::to_string(budget), "--max-recordings", "1000",
           "--max-recording-bytes", "1000000"});
    const std::string s = firstContact();
    const std::string big = noise(14, 48000); // 1.3 MB, and its tone as much again
    std::string tone;
    int stored = 0;
    std::vector<std::string> refused;
    // Each round adds about 2.7 MB with the tone, so 40 rounds would need over 100 MB and the 32
    // MiB run out long before the loop does.
    for (int i = 0; i < 40 && refused.empty(); ++i) {
        const auto u = upload(s, big);
        if (u[0] == "0") {
            ++stored;
            // The voice tone is made after the first accepted upload, while there is still room,
            // because it is read back below once the store is full. It uploads the recording
            // again, which stored does not count.
            if (tone.empty())
                tone = voiceTone(s, big);
        } else {
            refused = u;
        }
    }
    ASSERT_FALSE(refused.empty()) << "still storing after " << stored << " uploads";
    EXPECT_GE(stored, 2);
    // A full store answers 1, unlike a subscriber's used-up quota, which answers 5.
    EXPECT_EQ(refused[0], "1");
    EXPECT_NE(refused[1].find("storage is full"), std::string::npos) << refused[1];
    EXPECT_NE(server_->log().find("writes are refused, reads go on"), std::string::npos);

    // Every write is refused alike...
    for (const std::string& write :
         {std::string("requestid=10&id=1&feedback=hello"),
          std::string("requestid=9&surveyid=1&answer=bells"),
          std::string("requestid=137&imageid=1001&favorite=1"),
          std::string("requestid=136&imageid=1001&from=Me&to=ann%40example.com%7C0%7C&msg=Hi"),
          std::string("requestid=3&imageid=1002&type=10")}) {
        SCOPED_TRACE(write);
        const auto r = ask(s, write);
        EXPECT_EQ(r[0], "1") << r[1];
        EXPECT_NE(r[1].find("storage is full"), std::string::npos) << r[1];
    }
    // A first contact has to store a subscriber, so it counts as a write. It is asked directly
    // because firstContact() expects success.
    const auto newcomer = ask("requestid=0&appid=quilloras&versionid=1&deviceid=late");
    EXPECT_EQ(newcomer[0], "1") << newcomer[1];
    // ...and everything already there is still served.
    EXPECT_EQ(ask(s, "requestid=1&appid=quilloras&versionid=1&deviceid=bounds-device")[0], "0");
    EXPECT_EQ(ask(s, "requestid=4&categoryid=10&startindex=0")[0], "0");
    EXPECT_EQ(ask(s, "requestid=2&imageid=1003&parentid=-1")[0], "0");
    EXPECT_EQ(ask(s, "requestid=2&imageid=" + tone + "&parentid=-1")[0], "0") << "the voice tone";
    const auto own = ask(s, "requestid=5&refid=2&wishlist=0");
    EXPECT_EQ(own[0], "0");
    // The request to add this favorite was refused above, so there is nothing to remove, and the
    // answer is still 0.
    EXPECT_EQ(ask(s, "requestid=137&imageid=1001&favorite=0")[0], "0") << "a removal takes no room";
    stop();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM feedback"), "0");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM subscribers"), "1");
}

TEST_P(StorageBounds, ABudgetWithoutRoomForAnUploadStopsTheStart) {
    // The first two are readable sizes that are too small: 7M exceeds the 6 MiB kept for the
    // largest write and is still refused, while 8 MiB more than the empty store is enough below.
    // The other two are not usable sizes. The server is built directly since start() expects a
    // port, and without the test's store in its arguments.
    for (const char* budget : {"1M", "7M", "12x", "-5"}) {
        SCOPED_TRACE(budget);
        ServerProcess server({"--port", "0", "--max-store-bytes", budget});
        EXPECT_EQ(server.waitForExit(), 2);
        EXPECT_NE(server.log().find("--max-store-bytes"), std::string::npos) << server.log();
    }
    // 8 MiB beside the empty store leave room for one 2 MiB upload and its tone.
    std::int64_t budget = 8 << 20;
    if (GetParam().postgres)
        budget +=
            std::stoll(PostgresCluster::query(uri_, "SELECT pg_database_size(current_database())"));
    start({"--max-store-bytes", std::to_string(budget)});
    // An id of full length shows that the smallest working budget allows writes, not just a start.
    EXPECT_EQ(firstContact().size(), 26u);
}

TEST_P(StorageBounds, SubscribersThatNeverCameBackAreSweptWithTheirUploads) {
    start({});
    const std::string gone = firstContact("gone"), back = firstContact("back");
    EXPECT_FALSE(voiceTone(gone, recording(2)).empty());
    EXPECT_EQ(upload(gone, recording(2))[0], "0");
    EXPECT_EQ(ask(gone, "requestid=10&id=1&feedback=hello")[0], "0");
    // What counts as coming back is this startup request with an id already given. The uploads,
    // the tone and the feedback of the other subscriber do not save it from the sweep.
    EXPECT_EQ(ask(back, "requestid=1&appid=quilloras&versionid=1&deviceid=back")[0], "0")
        << "started again: it came back";
    EXPECT_EQ(upload(back, recording(2))[0], "0");
    stop();
    // A month and more later, the default lifetime (30 days) has run out for both.
    const std::string aged = std::to_string(::time(nullptr) - 31 * 24 * 3600);
    sql("UPDATE subscribers SET created_at = " + aged + ", last_seen = " + aged);
    start({});
    // The first sweep runs as the server starts.
    for (int i = 0; i < 400 && server_->log().find("never came back removed") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(server_->log().find("1 subscribers who never came back removed"), std::string::npos)
        << server_->log();
    // Code 3 is the answer to an id that the store does not know.
    EXPECT_EQ(ask(gone, "requestid=1&appid=quilloras&versionid=1&deviceid=gone")[0], "3");
    EXPECT_EQ(ask(back, "requestid=1&appid=quilloras&versionid=1&deviceid=back")[0], "0");
    stop();
    EXPECT_EQ(sql("SELECT COUNT(*) FROM uploads"), "1") << "only the one of who came back";
    EXPECT_EQ(sql("SELECT COUNT(*) FROM voice_tones"), "0");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM feedback"), "0");
}

TEST_P(StorageBounds, ACacheOfOneKnownSubscriberStillLetsEveryoneIn) {
    // The cache only spares queries: one that forgets every id but the last still serves all.
    start({"--known-subscribers", "1"});
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(firstContact());
    // Going round four ids means that each request follows one from a different subscriber, so a
    // cache holding just the last id never has the one asked for, and all 12 requests depend on
    // the store.
    for (int round = 0; round < 3; ++round)
        for (const auto& id : ids)
            EXPECT_EQ(ask(id, "requestid=4&categoryid=10&startindex=0")[0], "0") << id;
    // The counterpart: an id that was never given out stays unknown, so a miss in the cache is
    // really looked up and not waved through.
    EXPECT_EQ(ask("nobodyatall234567abcdefghij", "requestid=4&categoryid=10&startindex=0")[0], "3");
}

TEST_P(StorageBounds, StoredTextsAreBoundedInBytesAsWellAsInCharacters) {
    start({});
    const std::string s = firstContact();
    std::string cyrillic, families, stacked;
    for (int i = 0; i < 500; ++i)
        cyrillic += "ж"; // 2 bytes
    // 120 characters of 18 bytes: well within the form's 500 characters, past its 2000 bytes.
    for (int i = 0; i < 120; ++i)
        families += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // The 128 characters make 896 bytes. The cases below cut it at 7 * 64 = 448 bytes, a multiple
    // of 7, so that no character is split and the text stays valid UTF-8 with 64 characters.
    for (int i = 0; i < 128; ++i)
        stacked += "e\xCC\x81\xCC\x81\xCC\x81"; // 7 bytes, one character
    struct Case {
        std::string query;
        const char* code;
    } cases[] = {
        {"requestid=10&id=1&feedback=" + percentEncode(cyrillic), "0"},
        {"requestid=10&id=1&feedback=" + percentEncode(families), "2"},
        {"requestid=0&appid=quilloras&versionid=1&deviceid=" + std::string(128, 'd'), "0"},
        {"requestid=0&appid=quilloras&versionid=1&deviceid=" + percentEncode(stacked), "2"},
        {"requestid=0&appid=" + percentEncode(stacked.substr(0, 7 * 64)) +
             "&versionid=1&deviceid=d",
         "2"},
        {"requestid=0&appid=quilloras&versionid=1&deviceid=d&platform=" +
             percentEncode(stacked.substr(0, 7 * 64)),
         "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.substr(0, 60));
        // The prefix test picks out first contacts, which carry no subscriber id; "requestid=10"
        // does not match it.
        const auto r = c.query.rfind("requestid=0", 0) == 0 ? ask(c.query) : ask(s, c.query);
        EXPECT_EQ(r[0], c.code) << r[1];
        if (std::string(c.code) == "2") {
            // The wording proves that the limit in bytes refused the text, and not the one in
            // characters.
            EXPECT_NE(r[1].find("bytes; at most"), std::string::npos) << r[1];
        }
    }
    stop();
    // SQLite's length() counts characters for text, so the cast to BLOB is needed to get bytes.
    // The result is the accepted text of 500 characters at 2 bytes, stored uncut, and the refused
    // one of 120 * 18 = 2160 bytes is not there.
    EXPECT_EQ(sql(GetParam().postgres ? "SELECT MAX(octet_length(text)) FROM feedback"
                                      : "SELECT MAX(length(CAST(text AS BLOB))) FROM feedback"),
              "1000");
}

TEST_P(StorageBounds, IdsAreLongRandomAndOldOnesStillWork) {
    start({});
    std::set<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        const std::string id = firstContact();
        EXPECT_EQ(id.size(), 26u);
        // The alphabet has 32 characters, 5 bits each, so 26 of them can hold 130 bits.
        EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567"), std::string::npos);
        ids.insert(id);
    }
    // The set drops duplicates, so five entries mean five different ids, though all contacts named
    // the same device.
    EXPECT_EQ(ids.size(), 5u);
    const std::string s = *ids.begin();
    std::vector<long long> gifts, tones;
    for (int i = 0; i < 3; ++i) {
        const auto g =
            ask(s, "requestid=136&imageid=1001&from=Me&to=ann%40example.com%7C0%7C&msg=Hi");
        ASSERT_EQ(g[0], "0") << g[1];
        ASSERT_EQ(g[1].front(), 'G');
        // A gift's id is a G followed by digits; the letter is cut off to compare the numbers.
        gifts.push_back(std::stoll(g[1].substr(1)));
        tones.push_back(std::stoll(voiceTone(s, recording(1))));
        EXPECT_GE(tones.back(), 500000000);
        // The upper bound is the largest signed 32-bit integer.
        EXPECT_LE(tones.back(), 2147483647);
    }
    // Neighbours in order of creation are compared by absolute distance, since a random id may
    // just as well be lower than the one before.
    for (const auto* made : {&gifts, &tones})
        for (std::size_t i = 1; i < made->size(); ++i)
            EXPECT_GT(std::llabs((*made)[i] - (*made)[i - 1]), 1000)
                << "made one after another, yet not in a row";
    stop();

    // A subscriber an older server made keeps working.
    const std::string old = "5295453179177897";
    // Last seen an hour ago, well within the default lifetime, so the sweep at the next start
    // leaves this row alone.
    const std::string lately = std::to_string(::time(nullptr) - 3600);
    // sql() returns an empty string for an insert that worked and the error text for one that
    // failed, at least with SQLite.
    EXPECT_EQ(sql("INSERT INTO subscribers (id, device_id, app_id, version_id, created_at, "
                  "last_seen, credits) VALUES ('" +
                  old + "', 'd', 'quilloras', '1', " + lately + ", " + lately + ", 50)"),
              "");
    start({});
    const auto startup = ask(old, "requestid=1&appid=quilloras&versionid=1&deviceid=d");
    EXPECT_EQ(startup[0], "0");
    EXPECT_EQ(startup[1], old);
    EXPECT_EQ(ask(old, "requestid=137&imageid=1001&favorite=1")[0], "0");
    EXPECT_FALSE(voiceTone(old, recording(1)).empty());
}

TEST_P(StorageBounds, AGiftsMessageHasOnlyCrlfLineEnds) {
    start({});
    const std::string s = firstContact();
    // Holds each kind of line end: a lone CR after "Hi", proper CRLF pairs around the dot, a lone
    // LF after "line" and a CR as the last character. The lone ones must become CRLF, and the
    // pairs must stay single breaks.
    const std::string message = "Hi\rMAIL FROM:<x@example.com>\r\n.\r\nline\nlast\r";
    const auto g = ask(s, "requestid=136&imageid=1001&from=" + percentEncode("Ann") +
                              "&to=ann%40example.com%7C0%7Cbob%40example.com%7C0%7C&msg=" +
                              percentEncode(message) + "&fordownload=1");
    ASSERT_EQ(g[0], "0") << g[1];
    std::size_t messages = 0;
    for (const auto& e : fs::directory_iterator(outbox())) {
        SCOPED_TRACE(e.path().string());
        const std::string mail = readFile(e.path());
        ++messages;
        EXPECT_TRUE(onlyCrlf(mail));
        EXPECT_NE(mail.find("Hi\r\nMAIL FROM:<x@example.com>\r\n.\r\nline\r\nlast\r\n"),
                  std::string::npos)
            << mail.substr(0, 800);
    }
    // One message for each of the two recipients. The count also guards the checks in the loop,
    // which would pass unnoticed on an empty outbox.
    EXPECT_EQ(messages, 2u);
}

// Runs each test once per store; the last argument turns the backend's name into the readable
// ending, as in "Stores/StorageBounds.AGiftsMessageHasOnlyCrlfLineEnds/Sqlite".
INSTANTIATE_TEST_SUITE_P(Stores, StorageBounds,
                         ::testing::Values(Backend{"Sqlite", false}, Backend{"Postgres", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
