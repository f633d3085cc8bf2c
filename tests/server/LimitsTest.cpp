// The server executable as an attacker uses it for volume: gifts as an open mail relay, floods
// of first contacts, feedback and survey answers, pictures drawn to burn its CPU, and the same
// behind nginx. Each case starts its own server with limits short enough to be seen running
// out, and shows that what is refused is neither stored nor sent.
#include "HostileClients.h"
#include "NginxProcess.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace hostile;
using testing_process::NginxProcess;
using testing_process::ServerProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kFirstContact =
    "/catalogue?requestid=0&appid=quilloras&versionid=1&deviceid=limits&mdn=&platform=";

/// One kept-alive connection from a loopback address of its own, one request at a time.
class KeptAlive {
  public:
    KeptAlive(int port, const char* from = nullptr) : fd_(connectTo(port, from)) {}
    ~KeptAlive() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    KeptAlive(const KeptAlive&) = delete;
    KeptAlive& operator=(const KeptAlive&) = delete;
    bool open() const { return fd_ >= 0; }

    /// The answer to a GET of the target (with extra header lines), or a status of 0 when
    /// none came.
    Reply ask(const std::string& target, const std::string& headers = {}) {
        if (fd_ < 0 || !sendAll(fd_, get(target, headers)))
            return {};
        return readReply(fd_, 20s).value_or(Reply{});
    }

  private:
    int fd_;
};

std::string giftTo(const std::string& subscriber, const std::string& to) {
    std::string encoded;
    for (char c : to)
        encoded += c == '|'   ? std::string("%7C")
                   : c == ' ' ? std::string("%20")
                              : std::string(1, c);
    return "/catalogue?requestid=136&imageid=1001&from=Your%20bank&msg=Please%20log%20in&to=" +
           encoded + "&fordownload=1&subscriberid=" + subscriber;
}

std::string feedback(const std::string& subscriber, int n) {
    return "/catalogue?requestid=10&id=1&feedback=Flood%20number%20" + std::to_string(n) +
           "&subscriberid=" + subscriber;
}

std::string surveyAnswer(const std::string& subscriber) {
    return "/catalogue?requestid=9&surveyid=1&answer=bells&subscriberid=" + subscriber;
}

std::string drawn(const std::string& subscriber, int picture, const std::string& text) {
    return "/catalogue?requestid=2&imageid=" + std::to_string(picture) +
           "&extension=.png&credits=3&rendertext=" + text + "&subscriberid=" + subscriber;
}

int errorCode(const Reply& r) {
    return r.status == 200 ? std::atoi(r.body.c_str()) : -1;
}

/// A refusal by a limit: HTTP 200 (the client reports any other status as a failed connection)
/// with error 7 and a message that says which limit and when to try again.
::testing::AssertionResult refusedBy(const Reply& r, const std::string& limit) {
    if (r.status != 200)
        return ::testing::AssertionFailure() << "status " << r.status;
    const std::string message = secondField(r.body);
    if (errorCode(r) != 7 || message.find(limit) == std::string::npos ||
        message.find("Please try again in ") == std::string::npos)
        return ::testing::AssertionFailure() << "answered " << r.body.substr(0, 200);
    return ::testing::AssertionSuccess() << message;
}

class Limits : public ::testing::Test {
  protected:
    void start(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", "0"});
        server_ = std::make_unique<ServerProcess>(std::move(args));
        port_ = server_->waitForPort();
        ASSERT_GT(port_, 0) << server_->log();
    }
    std::string newSubscriber(const char* from = nullptr) {
        KeptAlive c(port_, from);
        return secondField(c.ask(kFirstContact).body);
    }
    std::size_t outboxMessages() const {
        std::size_t n = 0;
        std::error_code ec;
        for (fs::directory_iterator it(server_->directory() / "outbox", ec), end; !ec && it != end;
             it.increment(ec))
            n += it->path().extension() == ".eml";
        return n;
    }
    /// Stops the server and counts the rows of its database that the statement counts.
    long long stopAndCount(const std::string& sql) {
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->waitForExit(), 0) << server_->log();
        sqlite3* db = nullptr;
        long long v = -1;
        if (sqlite3_open_v2((server_->directory() / "content.db").c_str(), &db,
                            SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW)
                v = sqlite3_column_int64(s, 0);
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return v;
    }

    std::unique_ptr<ServerProcess> server_;
    int port_ = 0;
};

TEST_F(Limits, ABadLimitOrProxyStopsTheStartWithItsReason) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--gifts-per-hour", "many"}, "--gifts-per-hour \"many\" is not a number from 0"},
        {{"--upload-mib-per-day", "-1"}, "--upload-mib-per-day \"-1\" is not a number"},
        {{"--limiter-keys", "0"}, "--limiter-keys \"0\" is not a number from 1"},
        {{"--trusted-proxy", "10.0.0.0/33"}, "\"10.0.0.0/33\" is neither an address nor a network"},
        {{"--trusted-proxy", "nginx.example"}, "is neither an address nor a network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ServerProcess server(c.args);
        EXPECT_EQ(server.waitForExit(), 2);
        EXPECT_NE(server.log().find(c.says), std::string::npos) << server.log();
    }
}

TEST_F(Limits, GiftsAsAnOpenRelayStopAtEachLimitAndTheOutboxStopsGrowing) {
    // One limit short at a time, the others at their defaults; the attacker keeps one
    // connection alive and picks every recipient.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::size_t messages; ///< what gets out before the limit
        const char* limit;    ///< in the refusal
        /// The recipients of the n-th gift and the subscriber (0 or 1) that sends it.
        std::function<std::pair<std::string, int>(int)> gift;
    } cases[] = {
        {"a subscriber's messages in an hour",
         {"--gifts-per-hour", "6"},
         6,
         "You may send 6 gift messages an hour",
         [](int n) {
             return std::pair("victim" + std::to_string(2 * n) + "@example.com|0|victim" +
                                  std::to_string(2 * n + 1) + "@example.com|0|",
                              0);
         }},
        {"a subscriber's messages in a day, counted in the database",
         {"--gifts-per-hour", "0", "--gifts-per-day", "5"},
         5,
         "You may send 5 gift messages a day",
         [](int n) { return std::pair("victim" + std::to_string(n) + "@example.com|0|", 0); }},
        {"one recipient's messages in a day from all subscribers, whatever the case",
         {"--messages-per-recipient-per-day", "3"},
         3,
         "may receive 3 gift messages a day",
         [](int n) {
             return std::pair(
                 std::string(n % 2 ? "Victim@Example.COM|0|" : "victim@example.com|0|"), n % 2);
         }},
        {"a phone number's messages, by where they are delivered",
         {"--messages-per-recipient-per-day", "2"},
         2,
         "may receive 2 gift messages a day",
         [](int n) {
             const char* same[] = {"555-123-4567|3|", "555 123 4567|3|",
                                   "5551234567@sms.quilloras.invalid|0|"};
             return std::pair(std::string(same[n % 3]), n % 2);
         }},
        {"one client address's messages in an hour, whichever subscriber",
         {"--gifts-per-address-per-hour", "4"},
         4,
         "Gifts from your network address are limited to 4 messages an hour",
         [](int n) { return std::pair("victim" + std::to_string(n) + "@example.com|0|", n % 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.args);
        const std::string subscribers[] = {newSubscriber(), newSubscriber()};
        ASSERT_EQ(subscribers[1].size(), 26u);
        KeptAlive attacker(port_);
        ASSERT_TRUE(attacker.open());
        std::size_t sent = 0;
        int refused = 0;
        for (int n = 0; n < 40; ++n) {
            const auto [to, who] = c.gift(n);
            const Reply r = attacker.ask(giftTo(subscribers[who], to));
            ASSERT_EQ(r.status, 200) << "the connection stays usable";
            if (errorCode(r) == 0) {
                EXPECT_EQ(refused, 0) << "a gift went out after a refusal: " << to;
                sent = outboxMessages();
            } else {
                EXPECT_TRUE(refusedBy(r, c.limit)) << "gift " << n;
                ++refused;
            }
        }
        EXPECT_EQ(sent, c.messages);
        EXPECT_EQ(outboxMessages(), c.messages) << "the outbox stopped growing";
        EXPECT_EQ(stopAndCount("SELECT COUNT(*) FROM gifts"), static_cast<long long>(c.messages));
    }

    // A gift to more recipients than one gift may have is refused whole.
    start({"--recipients-per-gift", "3"});
    const std::string subscriber = newSubscriber();
    KeptAlive c(port_);
    const Reply four = c.ask(giftTo(subscriber, "a@example.com|0|b@example.com|0|c@example.com|0|"
                                                "d@example.com|0|"));
    EXPECT_EQ(errorCode(four), 5);
    EXPECT_NE(secondField(four.body).find("at most 3 recipients"), std::string::npos) << four.body;
    EXPECT_EQ(errorCode(c.ask(giftTo(subscriber, "a@example.com|0|b@example.com|0|"))), 0);
    EXPECT_EQ(outboxMessages(), 2u);
}

TEST_F(Limits, AFloodOfFirstContactsMakesNoMoreSubscribersThanOneAddressMay) {
    start({"--first-contacts-per-address-per-hour", "5"});
    KeptAlive flood(port_);
    int made = 0;
    for (int i = 0; i < 200; ++i) {
        const Reply r = flood.ask(kFirstContact);
        ASSERT_EQ(r.status, 200);
        if (errorCode(r) == 0)
            ++made;
        else
            ASSERT_TRUE(refusedBy(r, "New handsets from your network address are limited to 5 "
                                     "an hour"))
                << i;
    }
    EXPECT_EQ(made, 5);
    // Another address is another client; the flooding one gets nothing more in the meantime,
    // and the subscribers it made still work.
    EXPECT_EQ(newSubscriber("127.0.0.2").size(), 26u);
    EXPECT_EQ(newSubscriber("127.0.0.3").size(), 26u);
    EXPECT_TRUE(refusedBy(flood.ask(kFirstContact), "New handsets"));
    EXPECT_EQ(stopAndCount("SELECT COUNT(*) FROM subscribers"), 7);
}

TEST_F(Limits, FeedbackAndSurveyAnswerFloodsStopPerSubscriberAndPerAddress) {
    start({"--answers-per-hour", "5", "--answers-per-address-per-hour", "8"});
    const std::string first = newSubscriber(), second = newSubscriber(),
                      elsewhere = newSubscriber("127.0.0.2");
    KeptAlive flood(port_);
    int stored = 0;
    // Feedback and survey answers share the subscriber's limit.
    for (int i = 0; i < 50; ++i) {
        const Reply r = flood.ask(i % 2 ? feedback(first, i) : surveyAnswer(first));
        if (errorCode(r) == 0)
            ++stored;
        else
            EXPECT_TRUE(refusedBy(r, "You may send 5 feedback texts and survey answers an hour"));
    }
    EXPECT_EQ(stored, 5);
    // Another subscriber of the same address has three left before the address's limit.
    for (int i = 0; i < 50; ++i) {
        const Reply r = flood.ask(feedback(second, i));
        if (errorCode(r) == 0)
            ++stored;
        else
            EXPECT_TRUE(refusedBy(r, "from your network address are limited to 8 an hour"));
    }
    EXPECT_EQ(stored, 8);
    // A refused text that was not valid anyway costs nothing: the form's rules come first.
    KeptAlive other(port_, "127.0.0.2");
    const Reply tooShort =
        other.ask("/catalogue?requestid=10&id=1&feedback=&subscriberid=" + elsewhere);
    EXPECT_EQ(errorCode(tooShort), 2) << tooShort.body;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(errorCode(other.ask(feedback(elsewhere, 100 + i))), 0) << i;
    EXPECT_EQ(stopAndCount("SELECT (SELECT COUNT(*) FROM feedback) + "
                           "(SELECT COUNT(*) FROM survey_answers)"),
              13);
}

TEST_F(Limits, DrawnPicturesAreLimitedPerAddressAndThoseDrawnBeforeAreFree) {
    start({"--drawn-pictures-per-address-per-minute", "5"});
    const std::string subscriber = newSubscriber();
    KeptAlive c(port_);
    // Personal texts on a stored picture and generated pictures both draw.
    const std::vector<std::string> targets = {
        drawn(subscriber, 2001, "One"), drawn(subscriber, 2001, "Two"),
        drawn(subscriber, 2001, "Three"), drawn(subscriber, 2000001, ""),
        drawn(subscriber, 2000002, "Five")};
    std::vector<std::string> bodies;
    for (const auto& t : targets) {
        const Reply r = c.ask(t);
        ASSERT_EQ(errorCode(r), 0) << r.body.substr(0, 200);
        bodies.push_back(r.body);
    }
    EXPECT_TRUE(refusedBy(c.ask(drawn(subscriber, 2001, "Six")),
                          "Pictures drawn for your network address are limited to 5 a minute"));
    EXPECT_TRUE(refusedBy(c.ask(drawn(subscriber, 2000003, "")), "Pictures drawn"));
    // What was drawn before comes again, the same bytes, without drawing; a stored picture
    // without a text needs no drawing at all; another address draws.
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(c.ask(targets[i]).body, bodies[i]) << targets[i];
    const Reply stored = c.ask("/catalogue?requestid=2&imageid=2001&extension=.png&credits=3"
                               "&subscriberid=" +
                               subscriber);
    EXPECT_EQ(errorCode(stored), 0) << stored.body.substr(0, 200);
    KeptAlive other(port_, "127.0.0.2");
    EXPECT_EQ(errorCode(other.ask(drawn(subscriber, 2001, "Six"))), 0);
}

TEST_F(Limits, BehindNginxTheClientIsWhomTheTrustedProxyNamesAndNobodyElse) {
    // nginx with the shipped site reaches the server from 127.0.0.1, the one trusted proxy.
    start({"--trusted-proxy", "127.0.0.1", "--first-contacts-per-address-per-hour", "2"});
    NginxProcess nginx({port_}, 1);
    ASSERT_TRUE(nginx.waitUntilListening()) << nginx.errorLog();
    auto contacts = [&](int port, const char* from, const std::string& headers) {
        KeptAlive c(port, from);
        int made = 0;
        for (int i = 0; i < 4; ++i) {
            const Reply r = c.ask(kFirstContact, headers);
            EXPECT_EQ(r.status, 200);
            made += errorCode(r) == 0;
            if (errorCode(r) != 0) {
                EXPECT_TRUE(refusedBy(r, "New handsets")) << r.body;
            }
        }
        return made;
    };
    // Each client of nginx has its own allowance, whatever it claims to be: nginx replaces
    // the header a client sends.
    EXPECT_EQ(contacts(nginx.port(), "127.0.0.2", {}), 2);
    EXPECT_EQ(contacts(nginx.port(), "127.0.0.3", {}), 2);
    int rotating = 0;
    for (int i = 0; i < 4; ++i)
        rotating += contacts(nginx.port(), "127.0.0.2",
                             "X-Forwarded-For: 10.0.0." + std::to_string(i) + "\r\n");
    EXPECT_EQ(rotating, 0) << "a client's own X-Forwarded-For is not believed";

    // A peer that is not the proxy is the client, whatever its header says.
    int direct = 0;
    for (int i = 0; i < 4; ++i)
        direct +=
            contacts(port_, "127.0.0.4", "X-Forwarded-For: 10.0.1." + std::to_string(i) + "\r\n");
    EXPECT_EQ(direct, 2);
}

} // namespace
