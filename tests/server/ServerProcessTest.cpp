/*
 * Runs the server executable as a child process and checks what the whole program shows from
 * outside: exit statuses, messages on standard error, reactions to signals and file permissions.
 * ServerProcess does the spawning, the waiting with a time limit and the cleanup; these tests read
 * its log and talk over HTTP to the port it reports.
 */
#include "ServerProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using testing_process::ServerProcess;

// Makes a first contact and cuts out the field between the first two separators, the new
// subscriber id. An empty result means no reply or a status other than 200.
std::string firstContact(httplib::Client& client) {
    auto res = client.Get("/catalogue?requestid=0&appid=quilloras&versionid=0.1.0&devicetag="
                          "desktop&deviceid=dev&mdn=&platform=");
    if (!res || res->status != 200)
        return {};
    const auto a = res->body.find('|');
    return res->body.substr(a + 1, res->body.find('|', a + 1) - a - 1);
}

} // namespace

TEST(ServerProcess, ServesLogsWithoutSubscriberIdsAndStopsOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        // Port 0 leaves the choice to the system, so waitForPort has to learn it from the log.
        ServerProcess server({"--port", "0"});
        ASSERT_GT(server.pid(), 0);
        const int port = server.waitForPort();
        ASSERT_GT(port, 0) << server.log();

        httplib::Client client("127.0.0.1", port);
        const std::string subscriber = firstContact(client);
        ASSERT_EQ(subscriber.size(), 16u);
        ASSERT_TRUE(client.Get(
            "/catalogue?requestid=1&appid=q&versionid=1&deviceid=d&subscriberid=" + subscriber));
        ASSERT_TRUE(client.Get("/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" +
                               subscriber));
        ASSERT_TRUE(
            client.Get("/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=0000"));

        server.signal(sig);
        EXPECT_EQ(server.waitForExit(), 0);
        // Read after the exit, when the log holds the closing "stopped" line too.
        const std::string log = server.log();
        for (const char* line : {"request=0 status=200 error=0", "request=1 status=200 error=0",
                                 "request=4 status=200 error=0", "request=4 status=200 error=3"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(subscriber), std::string::npos) << log;
        EXPECT_EQ(log.find("0000 "), std::string::npos) << "an unknown id is not logged either";
        EXPECT_NE(log.find("stopped"), std::string::npos);
    }
}

TEST(ServerProcess, RefusesATakenPortWithAClearMessage) {
    // The test takes the port itself by listening on one the system picks, and getsockname then
    // tells which. The socket stays open until the server has ended.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(sock, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);

    ServerProcess server({"--port", std::to_string(port)});
    EXPECT_EQ(server.waitForExit(), 1);
    EXPECT_NE(server.log().find("port " + std::to_string(port) + " on 127.0.0.1 is already taken"),
              std::string::npos)
        << server.log();
    ::close(sock);
}

// In this table status 2 goes with unknown options, missing values and numbers out of range,
// status 1 with a catalogue, connection string or key file that cannot be used.
TEST(ServerProcess, RefusesBadStartingPoints) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--catalogue", "/nonexistent/catalogue"},
         1,
         "cannot read /nonexistent/catalogue/catalogue.json"},
        {{"--port", "70000"}, 2, "is not a number from 0 to 65535"},
        {{"--port"}, 2, "--port needs a value"},
        {{"--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"--db", "host=db.invalid dbname='unterminated"},
         1,
         "cannot read the database connection string"},
        {{"--db-pool", "0"}, 2, "is not a number from 1 to 1000"},
        {{"--log-key-file", "/nonexistent/log.key"}, 1, "cannot read /nonexistent/log.key"},
        {{"--log-key-file", "/etc/hostname"}, 1, "holds no key (32 hex digits)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The arguments come after the private database and outbox, so "--port" alone is the last
        // word and has no value to take, and the "--db" under test is the later of two.
        ServerProcess server(c.args);
        EXPECT_EQ(server.waitForExit(), c.status);
        EXPECT_NE(server.log().find(c.message), std::string::npos) << server.log();
    }
}

TEST(ServerProcess, StopsWhileAClientKeepsItsConnectionOpen) {
    ServerProcess server({"--port", "0"});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    // A reply shows that the connection was made before the signal goes out.
    ASSERT_FALSE(firstContact(client).empty());
    // The connection stays open and idle, as an app's does between two taps.
    server.signal(SIGTERM);
    // If the server waited for the client to hang up, waitForExit would give up after 10 s with
    // -1.
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
}

TEST(ServerProcess, KeepsItsStateUnderTheDataHomeForItsOwnerOnly) {
    // The false leaves out the database and outbox options, so the server falls back on the data
    // directory, which ServerProcess points into its private home.
    ServerProcess server(QUILLORAS_CONTENT_SERVER, {"--port", "0"}, false);
    ASSERT_GT(server.waitForPort(), 0) << server.log();
    const auto dir = server.directory() / "home" / ".local" / "share" / "quilloras-content-server";
    EXPECT_TRUE(std::filesystem::exists(dir / "content.db")) << server.log();
    // Masking with perms::all drops what lies beyond the nine permission bits, so the directory
    // must be exactly 0700 and the database 0600.
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(dir / "content.db").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0);
}
