/*
 * Runs the content server as a real process and judges it from outside: by its replies over
 * loopback, its exit status, its log and the files it leaves. A test starts a ServerProcess, calls
 * waitForPort before it connects, and ends the server with signal followed by waitForExit. Exit
 * status 0 is a stop that was asked for, 1 a start that failed on something it needed, and 2 a
 * refused option or limits file. Tests that change a catalogue or a limits file work on a private
 * copy, send SIGHUP and wait for the log to report the outcome before they ask again. The pictures
 * are checked down to the byte, even for a very slow reader.
 */
#include "ServerProcess.h"
#include "HostileClients.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>

namespace {

using testing_process::ServerProcess;

// Returns the second field of the reply, which is the id the server gave. For a body starting
// "0|ABC|" the first separator is at 1 and the next at 5, so substr(2, 3) gives "ABC". A missing
// reply or a status other than 200 gives an empty string. A body without any separator comes back
// whole, because npos + 1 wraps to 0, so a caller that needs a real id checks its length.
std::string firstContact(httplib::Client& client) {
    auto res = client.Get("/catalogue?requestid=0&appid=quilloras&versionid=0.1.0&devicetag="
                          "desktop&deviceid=dev&mdn=&platform=");
    if (!res || res->status != 200)
        return {};
    const auto a = res->body.find('|');
    return res->body.substr(a + 1, res->body.find('|', a + 1) - a - 1);
}

} // namespace

// Runs the same session once per stop signal, each time with a fresh server. The session makes one
// good request of each kind and one with an unknown id, so that the log has both successes and an
// error to show.
TEST(ServerProcess, ServesLogsWithoutSubscriberIdsAndStopsOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        // Port 0 lets the system pick a free port, so the tests do not collide with each other or
        // with a server already running. The chosen number is known only after waitForPort.
        ServerProcess server({"--port", "0"});
        ASSERT_GT(server.pid(), 0);
        const int port = server.waitForPort();
        ASSERT_GT(port, 0) << server.log();

        httplib::Client client("127.0.0.1", port);
        const std::string subscriber = firstContact(client);
        // Stops here unless the id has its full length: the log is later searched for this string,
        // and that search says something only when the string is a real id.
        ASSERT_EQ(subscriber.size(), 26u);
        ASSERT_TRUE(client.Get(
            "/catalogue?requestid=1&appid=q&versionid=1&deviceid=d&subscriberid=" + subscriber));
        ASSERT_TRUE(client.Get("/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" +
                               subscriber));
        // No subscriber has the id 0000. The service still answers with HTTP status 200 and puts
        // its own error code, 3, in the body, which is why only the arrival of a reply is asserted
        // here.
        ASSERT_TRUE(
            client.Get("/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=0000"));

        // The log is read after waitForExit, so that everything the server writes while it stops,
        // the "stopped" line included, is there to be searched.
        server.signal(sig);
        EXPECT_EQ(server.waitForExit(), 0);
        const std::string log = server.log();
        // The status in these lines is that of HTTP and the error that of the service. The last
        // one pairs status=200 with error=3, which is the request made with the unknown id.
        for (const char* line : {"request=0 status=200 error=0", "request=1 status=200 error=0",
                                 "request=4 status=200 error=0", "request=4 status=200 error=3"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        // Subscriber ids must stay out of the log, the one in use as well as the unknown one.
        EXPECT_EQ(log.find(subscriber), std::string::npos) << log;
        EXPECT_EQ(log.find("0000 "), std::string::npos) << "an unknown id is not logged either";
        EXPECT_NE(log.find("stopped"), std::string::npos);
    }
}

// The test itself occupies a port and then starts a server on it. The server has to give up with
// status 1 and name both the port and the address, so that an operator can see what is in the way.
TEST(ServerProcess, RefusesATakenPortWithAClearMessage) {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 again asks for any free port. getsockname then writes the real one into addr, in
    // network byte order, which is why ntohs is applied before the number goes on the command
    // line.
    addr.sin_port = 0;
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening matters: on Linux a port that is only bound could still be bound a second time
    // when both sockets set SO_REUSEADDR, but not once one of them listens.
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

// Checks that the second of two servers on one database ends by itself with status 1 and a message
// that tells the reader what to do.
TEST(ServerProcess, ASecondServerOnTheSameDatabaseSaysInOneLineThatAnotherHoldsIt) {
    ServerProcess first({"--port", "0"});
    // Waiting for the port means the first server is up, with its database open, before the second
    // starts. Without this the two would race, and either could be the one that is refused.
    ASSERT_GT(first.waitForPort(), 0) << first.log();
    const std::string db = (first.directory() / "content.db").string();
    ASSERT_TRUE(std::filesystem::exists(db)) << first.log();
    // The second server gets a port of its own choosing, so the database is the one thing the two
    // can quarrel about.
    ServerProcess second({"--port", "0", "--db", db});
    EXPECT_EQ(second.waitForExit(), 1);
    // The search text runs from the program's name to the line feed, which proves that the whole
    // explanation stands in a single line.
    EXPECT_NE(second.log().find("quilloras-content-server: the database " + db +
                                " is in use by another content server; stop that one, or give "
                                "this one another --db\n"),
              std::string::npos)
        << second.log();
    // This is SQLite's own wording for the condition. It must not leak out beside the message
    // written for people.
    EXPECT_EQ(second.log().find("database is locked"), std::string::npos) << second.log();
}

// One server per row, each with a command line it cannot start from. None of them is given a
// signal, so waitForExit returns only because the server gives up by itself.
TEST(ServerProcess, RefusesBadStartingPoints) {
    struct Case {
        std::vector<std::string> args;
        // The expected exit status: 2 where the option itself is wrong (unknown, without a value,
        // out of range), 1 where the option is well formed but what it points to cannot be used.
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
        ServerProcess server(c.args);
        EXPECT_EQ(server.waitForExit(), c.status);
        // A part of the message is enough, so that wording around it may change, but the part
        // names the option, the path or the allowed range the user needs.
        EXPECT_NE(server.log().find(c.message), std::string::npos) << server.log();
    }
}

// A server that waited for its clients to hang up would never end here, because the client object
// outlives the waitForExit call.
TEST(ServerProcess, StopsWhileAClientKeepsItsConnectionOpen) {
    ServerProcess server({"--port", "0"});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    httplib::Client client("127.0.0.1", port);
    // Without keep-alive the library closes the socket after the reply, and the server would have
    // no open connection at the time of the signal.
    client.set_keep_alive(true);
    ASSERT_FALSE(firstContact(client).empty());
    // The connection stays open and idle, as an app's does between two taps.
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
}

// Looks at where the database goes when the command line names no place for it, and at the
// permissions of both the directory and the file. The path checked is .local/share below the home
// directory, the customary place for a user's data.
TEST(ServerProcess, KeepsItsStateUnderTheDataHomeForItsOwnerOnly) {
    ServerProcess server(QUILLORAS_CONTENT_SERVER, {"--port", "0"}, false);
    ASSERT_GT(server.waitForPort(), 0) << server.log();
    const auto dir = server.directory() / "home" / ".local" / "share" / "quilloras-content-server";
    EXPECT_TRUE(std::filesystem::exists(dir / "content.db")) << server.log();
    // Masking with perms::all drops the set-id and sticky bits and leaves the nine read, write and
    // execute bits. The directory must be exactly 0700.
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // The database file must be exactly 0600: readable and writable by its owner, with nothing for
    // the group or for others.
    EXPECT_EQ(std::filesystem::status(dir / "content.db").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0);
}

namespace {

/// Waits for a line holding the text to appear in the server's log (at most 60 s, then false).
bool waitForLog(ServerProcess& server, const std::string& text, std::size_t after = 0) {
    // 1200 rounds of 50 ms make the 60 s.
    for (int i = 0; i < 1200; ++i) {
        // The search begins at the offset given. A caller that passes the log's size from before
        // its signal cannot be satisfied by an older line with the same text.
        if (server.log().find(text, after) != std::string::npos)
            return true;
        // A process that has ended writes nothing more, so waiting out the minute would be
        // pointless. The log is searched first, so text that is already there counts even when the
        // server has exited.
        if (server.exited())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/// The demo catalogue in a directory of its own: catalogue.json copied, to be edited, and the
/// media linked.
std::filesystem::path copyOfTheCatalogue(const std::filesystem::path& into) {
    namespace fs = std::filesystem;
    const fs::path from = QUILLORAS_DEMO_CATALOGUE_DIR;
    fs::create_directories(into);
    for (const auto& entry : fs::directory_iterator(from)) {
        // Only the file that the tests rewrite is copied. Everything else is linked, which is
        // quicker than copying the media. The link targets are made absolute because a relative
        // target would be resolved from the directory of the link, not from the current one.
        if (entry.path().filename() == "catalogue.json")
            fs::copy_file(entry.path(), into / "catalogue.json");
        else
            fs::create_directory_symlink(fs::absolute(entry.path()),
                                         into / entry.path().filename());
    }
    return into;
}

// Replaces the first occurrence only. A text that is not found fails the test, which shows when
// the demo catalogue no longer says what the tests expect. The ASSERT leaves just this function,
// not the test that called it, and needs the function to return void.
void replaceInFile(const std::filesystem::path& file, const std::string& from,
                   const std::string& to) {
    std::string text = readFile(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), to);
    // The stream is a temporary and closes at the end of the statement, so the new text is in the
    // file before the caller can send the signal that makes the server read it.
    std::ofstream(file, std::ios::trunc) << text;
}

} // namespace

// Three steps on one connection: a good reload changes the answers, a bad one leaves them as they
// were, and signals without a meaning for the server do nothing at all.
TEST(ServerProcess, SighupReloadsTheCatalogueWithoutDroppingAConnection) {
    using namespace hostile;
    using namespace std::chrono_literals;
    ServerProcess placeholder({"--version"}); // only for a private directory
    const auto catalogue = copyOfTheCatalogue(placeholder.directory() / "catalogue");
    // The long keep-alive timeout keeps the server from closing the connection for idleness while
    // the test waits for the log, which can take up to a minute. A connection lost here is then
    // lost through the reload.
    ServerProcess server(
        {"--port", "0", "--catalogue", catalogue.string(), "--keep-alive-timeout", "600"});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    const std::string hello =
        get("/catalogue?requestid=0&appid=q&versionid=1&deviceid=d&mdn=&platform=");
    // One kept-alive connection throughout: a reload must not end it.
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    // Asks for a first contact on the shared connection and returns the third field of the reply,
    // the user name. Failures come back as texts in brackets instead of ending the test here, so
    // the comparison in the caller prints what happened.
    auto userName = [&]() -> std::string {
        if (!sendAll(fd, hello))
            return "(connection gone)";
        const auto r = readReply(fd, 20s);
        return r ? splitFields(r->body, 3).back() : std::string("(no answer)");
    };
    ASSERT_EQ(userName(), "Quilloras listener");

    // The quotes are part of the search, so exactly the complete JSON string is replaced and the
    // file stays valid JSON.
    replaceInFile(catalogue / "catalogue.json", "\"Quilloras listener\"", "\"Reloaded listener\"");
    server.signal(SIGHUP);
    // A signal is handled at some later moment. Asking before the log reports the reload could
    // still get the old name.
    ASSERT_TRUE(waitForLog(server, "catalogue reloaded")) << server.log();
    EXPECT_EQ(userName(), "Reloaded listener");

    // A catalogue that cannot be read leaves the one served, and the log says why.
    const std::size_t seen = server.log().size();
    // The file remains well-formed JSON, but a number has become a string. The refusal therefore
    // has to come from checking the value, and the log has to name the field.
    replaceInFile(catalogue / "catalogue.json", "\"pageSize\": 12", "\"pageSize\": \"twelve\"");
    server.signal(SIGHUP);
    ASSERT_TRUE(waitForLog(server, "the catalogue was not reloaded", seen)) << server.log();
    EXPECT_NE(server.log().find("pageSize", seen), std::string::npos) << server.log();
    EXPECT_EQ(userName(), "Reloaded listener");

    // The signals it has no use for change nothing.
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM}) {
        SCOPED_TRACE(sig);
        // The default action of all three signals is to end the process, so a server that did not
        // deal with them would be gone before the next question.
        server.signal(sig);
        EXPECT_EQ(userName(), "Reloaded listener");
        EXPECT_FALSE(server.exited());
    }
    ::close(fd);
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
    EXPECT_NE(server.log().find("stopped"), std::string::npos);
}

// The limit on first contacts is used as a probe for which limits are in force: it is 2 at the
// start, then lifted, and must stay lifted when the third version of the file is refused.
TEST(ServerProcess, SighupReloadsTheLimitsFileAndKeepsTheLimitsWhenItIsBad) {
    using namespace hostile;
    using namespace std::chrono_literals;
    ServerProcess placeholder({"--version"}); // only for a private directory
    const auto limits = placeholder.directory() / "limits";
    // The file holds one limit per line, named like the option. The hash sign starts a comment,
    // here on a line of its own and below after a value.
    std::ofstream(limits) << "# first contacts\nfirst-contacts-per-address-per-hour 2\n";
    ServerProcess server({"--port", "0", "--limits-file", limits.string()});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    const std::string hello =
        get("/catalogue?requestid=0&appid=q&versionid=1&deviceid=d&mdn=&platform=");
    // True when a reply came and its body starts with error code 0. No reply counts as not served.
    // Searching backwards from position 0 makes rfind a test for the beginning of the string.
    auto firstContactServed = [&] {
        const auto r = askOnce(port, hello, 20s);
        return r && r->body.rfind("0|", 0) == 0;
    };
    EXPECT_TRUE(firstContactServed());
    EXPECT_TRUE(firstContactServed());
    EXPECT_FALSE(firstContactServed()) << "the file's limit holds from the start";

    // The name may also be written with its leading dashes. The value 0 means no limit, so the
    // address that was just refused is served again.
    std::ofstream(limits, std::ios::trunc) << "--first-contacts-per-address-per-hour 0 # none\n";
    server.signal(SIGHUP);
    ASSERT_TRUE(waitForLog(server, "limits reloaded")) << server.log();
    EXPECT_TRUE(firstContactServed());

    const std::size_t seen = server.log().size();
    // The first line is valid and would bring the limit of 2 back. The second line is not. This
    // shows whether a file is taken as a whole: if the first line were applied before the second
    // was found to be bad, the contacts below would be refused.
    std::ofstream(limits, std::ios::trunc) << "first-contacts-per-address-per-hour 2\nlots 5\n";
    server.signal(SIGHUP);
    ASSERT_TRUE(waitForLog(server, "the limits were not reloaded", seen)) << server.log();
    // The number between the colons is the line in the file, so the message leads straight to the
    // faulty entry.
    EXPECT_NE(server.log().find(":2: lots is no limit", seen), std::string::npos) << server.log();
    EXPECT_TRUE(firstContactServed()) << "the limits in force stay";
    EXPECT_TRUE(firstContactServed());
    EXPECT_TRUE(firstContactServed());
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
}

// The same kind of mistake that a running server survives prevents a start, with status 2 as for a
// bad option. The entry here lacks its value.
TEST(ServerProcess, ABadLimitsFileStopsTheStart) {
    ServerProcess placeholder({"--version"});
    const auto limits = placeholder.directory() / "limits";
    std::ofstream(limits) << "gifts-per-hour\n";
    ServerProcess server({"--port", "0", "--limits-file", limits.string()});
    EXPECT_EQ(server.waitForExit(), 2);
    EXPECT_NE(server.log().find(":1: gifts-per-hour needs one value"), std::string::npos)
        << server.log();
}

// Downloads pictures and compares the end of each reply with the file on disk, then asks for a
// picture whose files hold plain text.
TEST(ServerProcess, SendsAStoredPictureByteForByteAsItsFileHoldsIt) {
    using namespace hostile;
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    ServerProcess placeholder({"--version"}); // only for a private directory
    const auto catalogue = copyOfTheCatalogue(placeholder.directory() / "catalogue");
    // One picture whose files are no PNG at all.
    replaceInFile(catalogue / "catalogue.json", "\"pictures/candy-stripes\"", "\"broken/candy\"");
    // This directory is created in the private copy, so the demo catalogue is not touched. The
    // picture now refers to it by the prefix "broken/candy", to which the three file endings are
    // added.
    fs::create_directories(catalogue / "broken");
    for (const char* file : {"candy-thumb.png", "candy-320x420.png", "candy-320x480.png"})
        std::ofstream(catalogue / "broken" / file) << "not a picture";
    ServerProcess server({"--port", "0", "--catalogue", catalogue.string()});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    // value_or turns a missing reply into an empty one, so the length check that follows reports
    // the failure instead of an access to an empty optional.
    const std::string subscriber =
        secondField(askOnce(port,
                            get("/catalogue?requestid=0&appid=q&versionid=1&deviceid=d"
                                "&mdn=&platform="),
                            20s)
                        .value_or(Reply{})
                        .body);
    ASSERT_EQ(subscriber.size(), 26u);

    // One download: the picture, the saving flag, the stored file expected at the end of the
    // reply, and its height. Picture 2002 gives its full 480 rows with either flag, while 2001 and
    // 2004 give a preview of 420 rows when not saving.
    struct Case {
        const char* id;
        const char* saving;
        const char* file;
        const char* height;
    } cases[] = {
        {"2002", "1", "pictures/deep-sea-320x480.png", "480"}, // saved as PNG: one download
        {"2002", "0", "pictures/deep-sea-320x480.png", "480"},
        {"2001", "0", "pictures/sunrise-320x420.png", "420"}, // saved as JPEG: a PNG preview
        {"2004", "0", "pictures/ripples-320x420.png", "420"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " saving=" + c.saving);
        const auto r = askOnce(port,
                               get(std::string("/catalogue?requestid=2&imageid=") + c.id +
                                   "&extension=.png&credits=3&saving=" + c.saving +
                                   "&subscriberid=" + subscriber),
                               20s);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        // Error code, seven item fields, MIME type, width and height, ..., then the file.
        const auto fields = splitFields(r->body, 19);
        // The fields are indexed up to 18 below, so a shorter reply has to end the test here.
        ASSERT_EQ(fields.size(), 19u);
        EXPECT_EQ(fields[0], "0");
        EXPECT_EQ(fields[7], "image/png");
        EXPECT_EQ(fields[8], "320");
        EXPECT_EQ(fields[9], c.height);
        const std::string file = readFile(catalogue / c.file);
        ASSERT_FALSE(file.empty());
        // The last field before the picture is its size in bytes, which a client needs because the
        // picture itself may contain the separator.
        EXPECT_EQ(fields[18], std::to_string(file.size()));
        // Makes sure that the subtraction in the next comparison cannot go below zero. The one
        // extra byte is the separator after the picture.
        ASSERT_GE(r->body.size(), file.size() + 1);
        // With a file of 1000 bytes in a body of 1100, the comparison starts at 99 and ends before
        // 1099, where the closing separator stands.
        EXPECT_TRUE(r->body.compare(r->body.size() - file.size() - 1, file.size(), file) == 0)
            << "the picture is not the stored file";
        EXPECT_EQ(r->body.back(), '|');
    }

    // A stored file that is no picture is an error, never sent as one.
    const auto broken =
        askOnce(port,
                get("/catalogue?requestid=2&imageid=2003&extension=.png&credits=3&saving=1"
                    "&subscriberid=" +
                    subscriber),
                20s);
    ASSERT_TRUE(broken);
    // The text "0|" at the start would mean success. The broken picture has to give an error code
    // and a message instead.
    EXPECT_NE(broken->body.rfind("0|", 0), 0u) << broken->body.substr(0, 200);
    EXPECT_NE(broken->body.find("cannot be read"), std::string::npos) << broken->body;
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
}

// The stored pictures go out from a kept file as the socket takes them: a reader with a tiny
// window that takes one byte at a time, with many pictures and a page asked for at once (the
// last one asking to close), still gets every reply whole and in order, and then the end.
TEST(ServerProcess, SendsStoredPicturesWholeToAReaderTakingOneByteAtATime) {
    using namespace hostile;
    using namespace std::chrono_literals;
    // This test only reads the demo catalogue, so it can use the original directory without a
    // copy.
    const std::filesystem::path catalogue = QUILLORAS_DEMO_CATALOGUE_DIR;
    ServerProcess server({"--port", "0", "--threads", "2", "--catalogue", catalogue.string()});
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    const std::string subscriber =
        secondField(askOnce(port,
                            get("/catalogue?requestid=0&appid=q&versionid=1&deviceid=d"
                                "&mdn=&platform="),
                            20s)
                        .value_or(Reply{})
                        .body);
    ASSERT_EQ(subscriber.size(), 26u);
    const auto picture = [&](const char* id, const char* saving) {
        return std::string("/catalogue?requestid=2&imageid=") + id +
               "&extension=.png&credits=3&saving=" + saving + "&subscriberid=" + subscriber;
    };
    const std::string page =
        "/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" + subscriber;
    // The page's bytes as a reader at full speed gets them.
    const auto pageReply = askOnce(port, get(page), 20s);
    // Kept as the reference: the page read slowly further down must have the same bytes as this
    // one.
    ASSERT_TRUE(pageReply && pageReply->status == 200);

    struct Asked {
        std::string target;
        std::string file; ///< the stored file the reply ends in; empty for the page
    };
    std::vector<Asked> asked;
    // Eight rounds of picture, page, picture make 24 replies. Mixing the two kinds checks that the
    // order holds between replies sent from a file and a page the server builds.
    for (int round = 0; round < 8; ++round) {
        asked.push_back(
            {picture("2002", "1"), readFile(catalogue / "pictures/deep-sea-320x480.png")});
        asked.push_back({page, {}});
        asked.push_back(
            {picture("2001", "0"), readFile(catalogue / "pictures/sunrise-320x420.png")});
    }
    std::string requests;
    // All requests become one string, sent in one go without waiting for replies. Only the last
    // asks for the connection to be closed, and that close is what ends the reading loop.
    for (std::size_t i = 0; i < asked.size(); ++i)
        requests += get(asked[i].target, i + 1 == asked.size() ? "Connection: close\r\n" : "");

    // The socket is made by hand, because the receive buffer has to be set between creating it and
    // connecting it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    int small = 2048; // before connecting, so that the window offered stays small
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(sendAll(fd, requests));
    std::string in;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 30 s apply to each byte anew, not to the whole transfer. A server that stalls fails
        // the test at a known position instead of hanging it.
        ASSERT_GT(::poll(&p, 1, 30'000), 0) << "no byte came after " << in.size();
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        // A return value of 0 is the server's orderly end of the connection. A reset would return
        // -1 and fail the check below.
        if (n == 0)
            break;
        ASSERT_EQ(n, 1) << std::strerror(errno);
        in.push_back(byte);
    }
    ::close(fd);

    // The position where the current reply starts. Each round reads one head, takes the body's
    // length from it and moves on by exactly that much, so one wrong length would throw off every
    // reply after it.
    std::size_t at = 0;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE("reply " + std::to_string(i) + " of " + asked[i].target.substr(0, 40));
        const auto headEnd = in.find("\r\n\r\n", at);
        ASSERT_NE(headEnd, std::string::npos);
        const std::string head = in.substr(at, headEnd + 4 - at);
        ASSERT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
        const auto length = head.find("Content-Length: ");
        ASSERT_NE(length, std::string::npos) << head;
        // 16 is the length of "Content-Length: ", so the conversion starts at the first digit and
        // stops at the line end.
        const std::size_t size = std::strtoull(head.c_str() + length + 16, nullptr, 10);
        ASSERT_LE(headEnd + 4 + size, in.size());
        const std::string body = in.substr(headEnd + 4, size);
        at = headEnd + 4 + size;
        // Just the last reply may announce the close. Any earlier one would tell the client to
        // drop the replies still to come.
        EXPECT_EQ(head.find("Connection: close") != std::string::npos, i + 1 == asked.size());
        if (asked[i].file.empty()) {
            EXPECT_EQ(body, pageReply->body);
            continue;
        }
        ASSERT_FALSE(asked[i].file.empty());
        ASSERT_GE(body.size(), asked[i].file.size() + 1);
        EXPECT_EQ(body.rfind("0|", 0), 0u);
        EXPECT_TRUE(body.compare(body.size() - asked[i].file.size() - 1, asked[i].file.size(),
                                 asked[i].file) == 0)
            << "the picture is not the stored file";
        EXPECT_EQ(body.back(), '|');
    }
    // The stream must end right where the last body ends, with nothing sent twice or left over.
    EXPECT_EQ(at, in.size()) << "bytes after the last reply";
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
}

// Every option the help lists is taken, spelt as listed and with a value where it needs one;
// a number out of its range or no number at all is refused with the option named.
TEST(ServerProcess, TakesEveryOptionItsHelpListsAndRefusesBadNumbers) {
    // One option of the command line. Where there is no bad value, the refusal is not tried.
    struct Row {
        const char* option;
        const char* value; ///< nullptr for an option without one
        const char* bad;   ///< a refused value, or nullptr
        const char* says;  ///< what the refusal says
    } rows[] = {
        {"--bind", "127.0.0.1", nullptr, nullptr},
        {"--port", "0", "65536", "the port \"65536\" is not a number from 0 to 65535"},
        {"--db", "content.db", nullptr, nullptr},
        {"--db-pool", "4", "1001", "--db-pool \"1001\" is not a number from 1 to 1000"},
        {"--db-timeout", "2.5", "soon", "--db-timeout \"soon\" is not a time in seconds"},
        {"--db-statement-timeout", "1", "0", "--db-statement-timeout \"0\" is not a time"},
        {"--uploads-dir", "uploads", nullptr, nullptr},
        {"--log-key-file", "log.key", nullptr, nullptr},
        {"--catalogue", "catalogue", nullptr, nullptr},
        {"--outbox", "outbox", nullptr, nullptr},
        {"--max-upload", "64", "0", "--max-upload \"0\" is not a size in KiB"},
        {"--max-recordings", "5", "5x", "--max-recordings \"5x\" is not a number from 1"},
        {"--max-recording-bytes", "100", "-1", "--max-recording-bytes \"-1\" is not a number"},
        {"--recording-slack", "0", "-2", "--recording-slack \"-2\" is not a time in seconds"},
        {"--max-tone-seconds", "12.5", "3601",
         "--max-tone-seconds \"3601\" is not a time in seconds"},
        {"--upload-lifetime", "60", "inf", "--upload-lifetime \"inf\" is not a time in seconds"},
        {"--new-subscriber-lifetime", "3600", "nan", "is not a time in seconds"},
        {"--sweep-interval", "0.5", "", "--sweep-interval \"\" is not a time in seconds"},
        {"--max-store-bytes", "1G", "1Q", "--max-store-bytes \"1Q\" is not a size"},
        {"--known-subscribers", "0", "100000001", "is not a number from 0 to 100000000"},
        {"--limits-file", "/dev/null", nullptr, nullptr},
        {"--outbox-status", nullptr, nullptr, nullptr},
        {"--quiet", nullptr, nullptr, nullptr},
        {"--access-log-buffer", "4", "3", "--access-log-buffer \"3\" is not a number from 4"},
        {"--without-extensions", nullptr, nullptr, nullptr},
        {"--smtp", "smtp://127.0.0.1:25", "mail.example", "is no smtp://HOST:PORT"},
        {"--smtp-insecure", nullptr, nullptr, nullptr},
        {"--smtp-auth-file", "auth", nullptr, nullptr},
        {"--smtp-ca-file", "ca.pem", nullptr, nullptr},
        {"--mail-from", "gifts@example.org", "nobody", "--mail-from \"nobody\" is no address"},
        {"--smtp-remove-sent", nullptr, nullptr, nullptr},
        {"--smtp-retry", "30", "x", "--smtp-retry \"x\" is not a time in seconds"},
        {"--smtp-max-retry", "60", "x", "--smtp-max-retry \"x\" is not a time"},
        {"--smtp-give-up", "600", "x", "--smtp-give-up \"x\" is not a time"},
        {"--smtp-timeout", "5", "x", "--smtp-timeout \"x\" is not a time"},
        {"--smtp-poll", "0.1", "x", "--smtp-poll \"x\" is not a time"},
        {"--max-request-line", "64", "63", "--max-request-line \"63\" is not a number from 64"},
        {"--max-header-bytes", "1024", "x", "--max-header-bytes \"x\" is not a number"},
        {"--max-header-fields", "10", "0", "--max-header-fields \"0\" is not a number from 1"},
        {"--header-timeout", "1", "x", "--header-timeout \"x\" is not a time"},
        {"--keep-alive-timeout", "1", "x", "--keep-alive-timeout \"x\" is not a time"},
        {"--body-timeout", "1", "x", "--body-timeout \"x\" is not a time"},
        {"--min-body-rate", "1", "0", "--min-body-rate \"0\" is not a number from 1"},
        {"--max-connections-per-address", "2", "0", "is not a number from 1 to 1000000"},
        {"--max-connections", "2", "1000001", "is not a number from 1 to 1000000"},
        {"--max-body-memory", "64", "1048577", "is not a number from 1 to 1048576"},
        {"--max-body-memory-per-address", "8", "0", "is not a number from 1 to 1048576"},
        {"--backlog", "16", "65536", "--backlog \"65536\" is not a number from 1 to 65535"},
        {"--threads", "2", "1025", "--threads \"1025\" is not a number from 1 to 1024"},
        {"--gifts-per-hour", "1", "x", "--gifts-per-hour \"x\" is not a number"},
        {"--gifts-per-day", "1", "x", "--gifts-per-day \"x\" is not a number"},
        {"--gifts-per-address-per-hour", "1", "x", "is not a number"},
        {"--recipients-per-gift", "1", "x", "is not a number"},
        {"--messages-per-recipient-per-day", "1", "x", "is not a number"},
        {"--first-contacts-per-address-per-hour", "1", "x", "is not a number"},
        {"--uploads-per-day", "1", "x", "is not a number"},
        {"--upload-mib-per-day", "1", "x", "is not a number"},
        {"--answers-per-hour", "1", "x", "is not a number"},
        {"--answers-per-address-per-hour", "1", "x", "is not a number"},
        {"--drawn-pictures-per-address-per-minute", "1", "x", "is not a number"},
        {"--drawn-picture-cache-mib", "1", "x", "is not a number"},
        {"--limiter-keys", "1", "1000000001", "is not a number from 1 to 1000000000"},
        {"--trusted-proxy", "10.0.0.0/8", "10.0.0.0/33", "is neither an address nor a network"},
    };

    ServerProcess help({"--help"});
    ASSERT_EQ(help.waitForExit(), 0);
    std::set<std::string> listed;
    std::istringstream lines(help.output());
    // An option's line is one whose first characters after the spaces are two dashes, and its name
    // goes up to the next space. From "  --port N" the start is 2 and the name "--port". Blank
    // lines have no such start and are skipped.
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find_first_not_of(' ');
        if (at != std::string::npos && line.compare(at, 2, "--") == 0)
            listed.insert(line.substr(at, line.find(' ', at) - at));
    }
    // These two have no row in the table, so they are taken out before the sets are compared.
    listed.erase("--help");
    listed.erase("--version");
    std::set<std::string> tried;
    for (const Row& row : rows)
        tried.insert(row.option);
    // Comparing whole sets finds both faults: an option in the help that nobody tried here, and a
    // row for an option the help does not mention.
    EXPECT_EQ(listed, tried) << "every option the help lists has a row here, and no other";

    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        // --outbox-status ends the start once the command line is read.
        std::vector<std::string> args{row.option};
        if (row.value)
            args.emplace_back(row.value);
        args.emplace_back("--outbox-status");
        ServerProcess taken(args);
        EXPECT_EQ(taken.waitForExit(), 0) << taken.log();
        if (row.bad) {
            // The refused command line also ends in --outbox-status. Should the bad value be
            // accepted after all, the process ends with 0 and the test fails, instead of a server
            // starting and running on.
            ServerProcess refused({row.option, row.bad, "--outbox-status"});
            EXPECT_EQ(refused.waitForExit(), 2);
            EXPECT_NE(refused.log().find(row.says), std::string::npos) << refused.log();
        }
    }

    // Spelt in full or not at all, and "--name=value" as getopt_long allows.
    for (const char* misspelt : {"--por", "--quie", "-q"}) {
        // getopt_long normally accepts an unambiguous beginning of a long option, so "--por" would
        // pass for "--port". The server has to refuse that and repeat the spelling it was given.
        ServerProcess refused({misspelt, "0", "--outbox-status"});
        EXPECT_EQ(refused.waitForExit(), 2) << misspelt;
        EXPECT_NE(refused.log().find(std::string("unknown option ") + misspelt), std::string::npos)
            << refused.log();
    }
    ServerProcess joined({"--port=0", "--outbox-status"});
    EXPECT_EQ(joined.waitForExit(), 0) << joined.log();
}
