// Gifts delivered by the server executable to a real mail server: a private exim on loopback,
// delivering to a Maildir. Each case starts its own mail server and servers, sends gifts the
// way the client does, and counts what arrived.
#include "MailDelivery.h"
#include "HostileClients.h"
#include "MailServerProcess.h"
#include "ReadFile.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace hostile;
using testing_process::MailServerProcess;
using testing_process::ServerProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Gifts go in over HTTP through gift(), and each case then polls the outbox counts, the Maildir or
// both until the delivery it expects shows. The fixture gives all servers of a case one shared
// outbox, so a server can be stopped or killed and another seen to carry on with its messages.
// status() and in() look at the outbox and messages() at what the mail server took. The database
// rows are read only after the server owning them has exited.
const std::string kFirstContact =
    "/catalogue?requestid=0&appid=quilloras&versionid=1&deviceid=mail&mdn=&platform=";

/// Waits for the condition, up to a minute: long enough for a loaded machine, and the
/// condition is the event itself.
bool eventually(const std::function<bool()>& condition) {
    // A steady clock, so that a change of the system time neither cuts the wait short nor
    // stretches it.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last look after the deadline: the condition may have come true during the final sleep.
    return condition();
}

// Drops a CR only where an LF follows at once, so "a\r\nb" becomes "a\nb". A lone CR stays, and so
// still shows as a difference when two messages are compared.
std::string lf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out.push_back(text[i]);
    return out;
}

// The value of the first Message-ID line, or an empty string without one. The search includes the
// newline before the name, so the 13 skipped characters are that newline, "Message-ID:" and a
// space; the search for the end starts at + 1 to get past the same newline. Messages without the
// header all give the same empty string, so in a set of ids they collapse into one and the count
// falls short.
std::string messageId(const std::string& message) {
    const auto at = message.find("\nMessage-ID: ");
    return at == std::string::npos ? std::string()
                                   : message.substr(at + 13, message.find('\n', at + 1) - at - 13);
}

/// The delivery columns of every gift row of a server's database, "state attempts reply" each.
std::vector<std::string> giftRows(const fs::path& database) {
    // Stays empty when the database can't be opened, which callers notice by checking the number
    // of rows.
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Read-only, so a wrong path fails instead of creating an empty database.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        // Ordering by recipient lets a test know which row is which, whatever order the gifts were
        // stored or delivered in.
        if (sqlite3_prepare_v2(db,
                               "SELECT delivery || ' ' || attempts || ' ' || last_reply FROM gifts "
                               "ORDER BY recipient",
                               -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        else
            ADD_FAILURE() << sqlite3_errmsg(db);
        // Finalizing a null statement does nothing, so this also serves after a failed prepare. It
        // has to come before the close, which refuses while a statement is open.
        sqlite3_finalize(s);
    }
    // Needed after a failed open too, since SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return rows;
}

// Holds the shared directory and the servers of one case. A server's place in servers_ is also its
// place in ports_, and is the number gift() takes.
class MailDelivery : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so it needs a string of its own that it
        // may change.
        std::string tmpl = (fs::temp_directory_path() / "quilloras-outbox-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        shared_ = tmpl;
        // Only named here, not created.
        outbox_ = shared_ / "outbox";
    }
    void TearDown() override {
        // The servers go before the directory they work in. The error code keeps a failed removal
        // from throwing out of the teardown.
        servers_.clear();
        std::error_code ec;
        fs::remove_all(shared_, ec);
    }

    /// A server on the shared outbox; delivering to the mail server unless it is null.
    ServerProcess& start(const MailServerProcess* mail, std::vector<std::string> extra = {},
                         bool listens = true) {
        // Port 0 lets the system pick a free port, which waitForPort() reports, so several servers
        // can run side by side.
        std::vector<std::string> args{"--port",
                                      "0",
                                      "--quiet",
                                      "--outbox",
                                      outbox_.string(),
                                      "--mail-from",
                                      "gifts@quilloras.test"};
        // Small retry and poll values, so that several attempts fit into the minute eventually()
        // allows.
        if (mail)
            for (const std::string& a :
                 {std::string("--smtp"), "smtp://127.0.0.1:" + std::to_string(mail->port()),
                  std::string("--smtp-retry"), std::string("0.1"), std::string("--smtp-max-retry"),
                  std::string("0.5"), std::string("--smtp-poll"), std::string("0.1")})
                args.push_back(a);
        // Extra options come last. With a null mail server they may bring an --smtp of their own.
        args.insert(args.end(), extra.begin(), extra.end());
        servers_.push_back(std::make_unique<ServerProcess>(args));
        // A server not expected to listen still gets an entry, 0, so that servers_ and ports_ stay
        // in step.
        ports_.push_back(listens ? servers_.back()->waitForPort() : 0);
        // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(!listens || ports_.back() > 0) << servers_.back()->log();
        // The reference survives later calls: the vector may move its pointers, but not the
        // processes they own.
        return *servers_.back();
    }
    /// A gift of a picture for download, as the client sends it, through the n-th server.
    void gift(const std::string& to, std::size_t server = 0,
              const std::string& from = "%C3%89lodie%20%E6%9D%B1%E4%BA%AC",
              const std::string& msg = "Gr%C3%BC%C3%9Fe%20%F0%9F%8E%B5") {
        // The gift request needs a subscriber id, which is the second field of the first contact's
        // answer. A failed ASSERT here leaves only gift(), not the calling test, which then goes
        // on to its own checks.
        const auto first = askOnce(ports_[server], get(kFirstContact), 20s);
        ASSERT_TRUE(first && first->status == 200);
        const std::string subscriber = secondField(first->body);
        const auto r =
            askOnce(ports_[server],
                    get("/catalogue?requestid=136&imageid=1001&from=" + from + "&msg=" + msg +
                        "&to=" + to + "%7C0%7C&fordownload=1" + "&subscriberid=" + subscriber),
                    20s);
        ASSERT_TRUE(r && r->status == 200 && r->body.rfind("0|", 0) == 0)
            << (r ? r->body : "no answer");
    }
    ::MailDelivery::Status status() const { return ::MailDelivery::status(outbox_); }
    // The text of every .eml file in one directory of the outbox, in no particular order. A
    // missing directory gives an empty list, and the error code overloads keep a directory that
    // changes under a running server from throwing.
    std::vector<std::string> in(const char* sub) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::directory_iterator it(outbox_ / sub, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".eml")
                out.push_back(readFile(it->path()));
        return out;
    }

    fs::path shared_, outbox_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::vector<int> ports_;
};

TEST_F(MailDelivery, AGiftArrivesWholeWithItsTextsAndTheOutboxSaysSo) {
    MailServerProcess mail({});
    // Allows delivery without TLS, which this mail server doesn't offer; without the option the
    // message would only be retried.
    start(&mail, {"--smtp-insecure"});
    gift("friend%40example.com");
    // Both are awaited because they happen in two processes: the message can be in the Maildir
    // before the server has recorded it as sent.
    ASSERT_TRUE(eventually([&] { return mail.messages().size() == 1 && status().sent == 1; }))
        << mail.log() << servers_[0]->log();

    // The message kept in sent/ is the one that arrived, byte for byte but for the line ends
    // the Maildir keeps and the trace headers the mail server puts on top.
    const auto sent = in("sent");
    ASSERT_EQ(sent.size(), 1u);
    const std::string arrived = mail.messages().front();
    EXPECT_TRUE(arrived.ends_with(lf(sent.front()))) << arrived.substr(0, 2000);
    EXPECT_NE(arrived.find("Return-path: <gifts@quilloras.test>"), std::string::npos);
    for (const char* header : {"\nDate: ", "\nMessage-ID: <", "\nMIME-Version: 1.0"})
        EXPECT_NE(arrived.find(header), std::string::npos) << header;
    // Holds when the first LF is the one in the first CRLF. Without any CRLF the right side wraps
    // round to 0, which only a message starting with LF would match.
    EXPECT_EQ(sent.front().find('\n'), sent.front().find("\r\n") + 1) << "CRLF line ends";

    // What a mail reader shows of it.
    const fs::path copy = shared_ / "arrived.eml";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the script reads it.
    std::ofstream(copy, std::ios::binary) << arrived;
    const fs::path shown = shared_ / "shown.json";
    ASSERT_EQ(std::system(("python3 '" QUILLORAS_READ_MAIL "' '" + copy.string() + "' > '" +
                           shown.string() + "'")
                              .c_str()),
              0);
    const auto reader = nlohmann::json::parse(readFile(shown));
    EXPECT_EQ(reader["fromName"], "Élodie 東京 via Quilloras");
    EXPECT_EQ(reader["fromAddress"], "gifts@quilloras.test");
    EXPECT_NE(reader["text"].get<std::string>().find("Grüße 🎵"), std::string::npos);
    ASSERT_EQ(reader["attachments"].size(), 1u);
    EXPECT_GT(reader["attachments"][0]["size"].get<int>(), 1000);

    // And the gift's row, read once the server has let go of its database.
    servers_[0]->signal(SIGTERM);
    ASSERT_EQ(servers_[0]->waitForExit(), 0) << servers_[0]->log();
    const auto rows = giftRows(servers_[0]->directory() / "content.db");
    ASSERT_EQ(rows.size(), 1u);
    // rfind with position 0 tests for a prefix: state sent, one attempt, and a reply beginning
    // with 250, SMTP's code for success.
    EXPECT_EQ(rows[0].rfind("sent 1 250", 0), 0u) << rows[0];

    // The executable's own account of the outbox.
    ServerProcess report({"--outbox", outbox_.string(), "--outbox-status"});
    ASSERT_EQ(report.waitForExit(), 0) << report.log();
    EXPECT_EQ(report.output(), "waiting 0\nretrying 0\nsending 0\nsent 1\nfailed 0\n");
}

TEST_F(MailDelivery, StartTlsWithAPrivateCaAndAuthFromTheFile) {
    // The colon and the bar in the password have to come through the file and the login unchanged
    // for the mail server to accept it.
    MailServerProcess mail({.tls = true, .user = "quilloras", .password = "s3cret:with|bars"});
    const fs::path auth = shared_ / "smtp-auth";
    std::ofstream(auth) << "quilloras\ns3cret:with|bars\n";

    // A file others may read is refused, and says so without showing what it holds.
    ::chmod(auth.c_str(), 0644);
    // Expected to exit without listening, so start() must not wait for a port. It still takes
    // place 0, which is why the gift below goes through server 1.
    ServerProcess& open =
        start(&mail, {"--smtp-auth-file", auth.string(), "--smtp-ca-file", mail.caFile()}, false);
    EXPECT_EQ(open.waitForExit(), 2);
    EXPECT_NE(open.log().find("may be read or changed by others"), std::string::npos) << open.log();
    EXPECT_EQ(open.log().find("s3cret"), std::string::npos);

    ::chmod(auth.c_str(), 0600);
    ServerProcess& server =
        start(&mail, {"--smtp-auth-file", auth.string(), "--smtp-ca-file", mail.caFile()});
    gift("friend%40example.com", 1);
    ASSERT_TRUE(eventually([&] { return mail.messages().size() == 1; }))
        << mail.log() << server.log();
    const std::string log = mail.log();
    // In exim's log X= names the TLS session and A= the authenticator with the login it accepted.
    EXPECT_NE(log.find("X=TLS"), std::string::npos) << log;
    EXPECT_NE(log.find("A=plain:quilloras"), std::string::npos) << log;
    EXPECT_EQ(server.log().find("s3cret"), std::string::npos);
}

TEST_F(MailDelivery, SmtpsSpeaksTlsFromTheFirstByte) {
    MailServerProcess mail({.tls = true, .user = {}, .password = {}, .tlsOnConnect = true});
    ServerProcess& server =
        start(nullptr, {"--smtp", "smtps://127.0.0.1:" + std::to_string(mail.port()),
                        "--smtp-ca-file", mail.caFile(), "--smtp-poll", "0.1"});
    gift("friend%40example.com");
    ASSERT_TRUE(eventually([&] { return mail.messages().size() == 1; }))
        << mail.log() << server.log();
    EXPECT_NE(mail.log().find("X=TLS"), std::string::npos) << mail.log();
}

TEST_F(MailDelivery, AMessageNeverTakenExpiresIntoFailed) {
    MailServerProcess mail({});
    // Started and stopped again, so that the server is given a port where nobody takes the
    // message.
    mail.stop();
    start(&mail, {"--smtp-insecure", "--smtp-give-up", "1"});
    gift("friend%40example.com");
    ASSERT_TRUE(eventually([&] { return status().failed == 1; })) << servers_[0]->log();
    std::string reply;
    for (const auto& e : fs::directory_iterator(outbox_ / "failed"))
        if (e.path().extension() == ".reply")
            reply = readFile(e.path());
    EXPECT_NE(reply.find("expired after"), std::string::npos) << reply;
    // The expired message was moved, not copied: nothing is left to try.
    EXPECT_EQ(status().waiting + status().sending, 0);
}

TEST_F(MailDelivery, NothingGoesInTheClearWhereStartTlsIsRequired) {
    MailServerProcess mail({});
    // Neither --smtp-insecure here nor TLS on the mail server, so no attempt can get as far as
    // handing over the message.
    start(&mail);
    gift("friend%40example.com");
    ASSERT_TRUE(eventually([&] { return status().retrying == 1; })) << servers_[0]->log();
    EXPECT_TRUE(mail.messages().empty());
    const auto s = status();
    // The message moves between waiting and sending as it is retried, so only the sum is steady,
    // and both numbers come from one status. The retrying count covers the same message and is not
    // added.
    EXPECT_EQ(s.waiting + s.sending, 1); // tried again and again
    EXPECT_EQ(s.sent + s.failed, 0);
    std::string why;
    for (const auto& e : fs::directory_iterator(outbox_ / "retry"))
        why += readFile(e.path());
    EXPECT_NE(why.find("STARTTLS"), std::string::npos) << why;
}

TEST_F(MailDelivery, ATemporaryRefusalIsRetriedAndAPermanentOneFails) {
    MailServerProcess mail({});
    start(&mail, {"--smtp-insecure"});
    gift("defer-me%40example.com");
    gift("reject-me%40example.com");
    // Refused for good: in failed/ with the mail server's reply beside it.
    ASSERT_TRUE(eventually([&] { return status().failed == 1; })) << servers_[0]->log();
    const auto failedDir = outbox_ / "failed";
    std::string reply;
    for (const auto& e : fs::directory_iterator(failedDir))
        if (e.path().extension() == ".reply")
            reply = readFile(e.path());
    EXPECT_NE(reply.find("550"), std::string::npos) << reply;
    EXPECT_NE(reply.find("no such mailbox here"), std::string::npos) << reply;

    // Deferred: tried again, more than once, until the mail server takes it.
    ASSERT_TRUE(eventually([&] {
        const auto s = status();
        const std::string log = mail.log();
        const std::string refusal = "temporarily rejected RCPT <defer-me@example.com>";
        // The first and last places differ only if the refusal was logged at least twice. With
        // none both are npos, which compare equal, so the wait goes on.
        return s.retrying == 1 && log.find(refusal) != log.rfind(refusal);
    })) << mail.log();
    mail.setFlag("accept-deferred", true);
    ASSERT_TRUE(eventually([&] { return status().sent == 1; })) << servers_[0]->log();
    // Only the deferred gift: the one refused for good never reaches the Maildir.
    ASSERT_EQ(mail.messages().size(), 1u);
    EXPECT_NE(mail.messages().front().find("defer-me@example.com"), std::string::npos);
    EXPECT_EQ(status().waiting, 0);
    // The rows say the same, the deferred one after more than one attempt.
    servers_[0]->signal(SIGTERM);
    ASSERT_EQ(servers_[0]->waitForExit(), 0) << servers_[0]->log();
    const auto rows = giftRows(servers_[0]->directory() / "content.db");
    ASSERT_EQ(rows.size(), 2u);
    // Sorted by recipient, defer-me is row 0 and reject-me row 1.
    EXPECT_EQ(rows[0].rfind("sent ", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].rfind("sent 1 ", 0), 0u) << rows[0];
    // A permanent refusal ends it at the first attempt, with the 550 reply kept in the row.
    EXPECT_EQ(rows[1].rfind("failed 1 550", 0), 0u) << rows[1];
}

TEST_F(MailDelivery, WhatWaitedWhileTheMailServerWasDownArrivesOnce) {
    MailServerProcess mail({});
    mail.stop();
    start(&mail, {"--smtp-insecure"});
    for (int i = 0; i < 5; ++i)
        gift("friend" + std::to_string(i) + "%40example.com");
    // Waits until every gift has failed at least once, so that the later arrivals are true
    // retries.
    ASSERT_TRUE(eventually([&] { return status().retrying == 5; })) << servers_[0]->log();
    mail.start();
    ASSERT_TRUE(eventually([&] { return status().sent == 5; })) << servers_[0]->log();
    const auto arrived = mail.messages();
    ASSERT_EQ(arrived.size(), 5u);
    std::set<std::string> ids;
    for (const auto& m : arrived)
        ids.insert(messageId(m));
    // Five messages with five different ids: none is missing and none came twice.
    EXPECT_EQ(ids.size(), 5u);
}

TEST_F(MailDelivery, ThreeServersOnOneOutboxDeliverEachMessageExactlyOnce) {
    MailServerProcess mail({});
    // Queued first, with no delivery, so that all three servers find the same messages.
    start(nullptr);
    constexpr int kMessages = 40;
    for (int i = 0; i < kMessages; ++i)
        gift("friend" + std::to_string(i) + "%40example.com");
    // This server keeps place 0 after its exit, so the three that deliver are 1 to 3, as the loop
    // over the late gifts counts them.
    servers_[0]->signal(SIGTERM);
    ASSERT_EQ(servers_[0]->waitForExit(), 0) << servers_[0]->log();
    ASSERT_EQ(status().waiting, kMessages);

    for (int i = 0; i < 3; ++i)
        start(&mail, {"--smtp-insecure"});
    // And more while they deliver, through each of them.
    for (std::size_t i = 1; i <= 3; ++i)
        for (int j = 0; j < 5; ++j)
            gift("late" + std::to_string(i) + "-" + std::to_string(j) + "%40example.com", i);
    // 40 queued and 3 times 5 late ones make 55.
    const std::size_t total = kMessages + 15;
    ASSERT_TRUE(eventually([&] { return static_cast<std::size_t>(status().sent) == total; }))
        << servers_[1]->log();
    const auto arrived = mail.messages();
    EXPECT_EQ(arrived.size(), total);
    std::set<std::string> ids;
    for (const auto& m : arrived)
        ids.insert(messageId(m));
    // One message delivered twice would give 56 arrivals with 55 ids; one doubled and another lost
    // would give 55 arrivals with 54 ids. Only the two checks together show exactly once.
    EXPECT_EQ(ids.size(), total) << "a message arrived twice";
}

TEST_F(MailDelivery, AServerKilledMidDeliveryLeavesTheMessageToTheNext) {
    MailServerProcess mail({});
    mail.setFlag("hold-data", true);
    ServerProcess& first = start(&mail, {"--smtp-insecure"});
    gift("friend%40example.com");
    // Claimed and on its way: the mail server holds its DATA.
    ASSERT_TRUE(eventually([&] { return status().sending == 1; }));
    // SIGKILL can't be caught, so the server has no chance to put its message back.
    first.signal(SIGKILL);
    // A death by signal is reported as 128 plus its number, here 137.
    ASSERT_EQ(first.waitForExit(), 128 + SIGKILL);
    // The claim outlives its owner, and the next server has to notice that and take the message
    // over.
    EXPECT_EQ(status().sending, 1);
    // Released before the next server starts, or its delivery would be held as well.
    mail.setFlag("hold-data", false);

    start(&mail, {"--smtp-insecure"});
    ASSERT_TRUE(eventually([&] { return status().sent == 1; })) << servers_[1]->log();
    EXPECT_EQ(status().sending, 0);
    ASSERT_TRUE(eventually([&] { return mail.messages().size() == 1; })) << mail.log();
}

TEST_F(MailDelivery, AServerStoppedMidDeliveryPutsTheMessageBackAndEndsAtOnce) {
    MailServerProcess mail({});
    mail.setFlag("hold-data", true); // the mail server holds DATA for two minutes
    ServerProcess& first = start(&mail, {"--smtp-insecure"});
    gift("friend%40example.com");
    ASSERT_TRUE(eventually([&] { return status().sending == 1; }));
    // Unlike SIGKILL this can be handled: the server is to drop the held delivery, return the
    // message to waiting and exit with 0.
    first.signal(SIGTERM);
    // Within the helper's ten seconds, far less than the mail server's hold.
    ASSERT_EQ(first.waitForExit(), 0) << first.log();
    EXPECT_EQ(status().waiting, 1);
    EXPECT_EQ(status().sending, 0);
    mail.setFlag("hold-data", false);
    start(&mail, {"--smtp-insecure"});
    ASSERT_TRUE(eventually([&] { return status().sent == 1; })) << servers_[1]->log();
    ASSERT_TRUE(eventually([&] { return mail.messages().size() == 1; })) << mail.log();
}

} // namespace
