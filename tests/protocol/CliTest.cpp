// Runs the built quilloras-cli as a process, as the scripts that use it do.

#include "ResponseWriter.h"

#include "Files.h"

#include "IsolatedState.h"
#include "LoopbackServer.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. run() hands it to posix_spawn, so the child sees
// the same environment as the test process.
extern char** environ;

namespace {

using nlohmann::json;

// What one finished process left behind. A status of -1 means it could not be started or did not
// end by exiting, and no exit code can equal it. parsed() throws when the output is not JSON, so
// tests assert the status first and print the error text.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
    json parsed() const { return json::parse(out); }
};

// The tool runs in another process and sees none of the test's in-memory settings. Everything it
// needs therefore reaches it through a settings file, the directory options and the loopback
// server.
class CliTest : public ::testing::Test {
  protected:
    CliTest() { writeSettings(server_.url("/q"), server_.url("/upload")); }

    // A void helper because googletest's ASSERT macros return from the enclosing function, which a
    // constructor does not allow. The URLs go into the XML unescaped, so they must not contain an
    // ampersand or an angle bracket.
    void writeSettings(const std::string& base, const std::string& upload) {
        const std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<plist version=\"1.0\"><dict>"
                                  "<key>100</key><string>tag</string>"
                                  "<key>101</key><string>app</string>"
                                  "<key>102</key><string>ver</string>"
                                  "<key>104</key><string>" +
                                  base +
                                  "</string>"
                                  "<key>uploadserver</key><string>" +
                                  upload +
                                  "</string>"
                                  "</dict></plist>\n";
        ASSERT_TRUE(Files::writeAtomically(settings(), plist));
    }

    std::string settings() const { return (state_.root() / "settings.plist").string(); }
    // Returns the path ready to be passed as an argument. A second call with the same name
    // replaces the content, which lets table rows share one file.
    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = state_.root() / name;
        EXPECT_TRUE(Files::writeAtomically(path, bytes));
        return path.string();
    }

    /// quilloras-cli with the test's settings and directories, then args.
    CliRun cli(std::vector<std::string> args, bool withOptions = true) {
        std::vector<std::string> argv{QUILLORAS_CLI_PATH};
        if (withOptions)
            argv.insert(argv.end(),
                        {"--settings", settings(), "--documents", state_.documents().string(),
                         "--temp", state_.temporary().string()});
        // The options come before the command, so a case such as a lone "--temp" is parsed after a
        // complete and valid set of options.
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }

    // Output goes to files, not pipes: the child can't block on a full pipe, and nothing has to be
    // read until it has ended. Both file names are fixed, so the runs of one test must follow one
    // another.
    CliRun run(const std::vector<std::string>& argv) {
        const std::string outPath = (state_.root() / "stdout").string();
        const std::string errPath = (state_.root() / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child opens this as its descriptor 1 before the program starts. O_TRUNC drops the
        // previous run's output, which a shorter text would otherwise leave behind at the end.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // These pointers lead into the strings of argv, which must stay unchanged until the spawn.
        // The cast is needed because posix_spawn takes pointers to non-const char, and the list
        // has to end in a null pointer.
        std::vector<char*> cargv;
        for (const std::string& arg : argv)
            cargv.push_back(const_cast<char*>(arg.c_str()));
        cargv.push_back(nullptr);
        pid_t pid = 0;
        CliRun result;
        // posix_spawn returns 0 on success and an error number otherwise. It does not search PATH,
        // so the first argument must be a path to the program.
        if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // The exit code has a meaning only after a normal exit. A child killed by a signal
            // gives -1 and so fails the tests that expect 0 or 2.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = Files::readAll(outPath).value_or("");
        result.err = Files::readAll(errPath).value_or("");
        return result;
    }

    LoopbackServer server_;
    IsolatedState state_;
};

TEST_F(CliTest, ReadRunsTheOperationsInOrder) {
    struct Row {
        std::string bytes;
        std::vector<std::string> ops;
        // The JSON library turns a braced list of pairs that begin with strings into an object,
        // and other lists into an array. An empty list would become null, hence json::array() in
        // the last row.
        json expected;
    };
    // "abc|12|" is 7 bytes; the third read finds nothing, gives "" and leaves pos at 8, one past
    // the length. In "3|a|cXnext|" the count takes 2 bytes, the data 3, even across a '|', and the
    // X after it is skipped, so "next|" starts at 6 and ends at 11. Counts of 0 and -5 give null
    // and skip no extra byte: 2 + 3 + 2 is 7. "bytes:0" takes nothing but still steps over the Z.
    const Row rows[] = {
        {"abc|12|",
         {"string", "integer", "string"},
         json{{"results", {"abc", 12, ""}}, {"pos", 8}, {"length", 7}}},
        {"3|a|cXnext|",
         {"data", "string"},
         json{{"results", {{{"length", 3}, {"hex", "617c63"}}, "next"}},
              {"pos", 11},
              {"length", 11}}},
        {"0|-5|2|",
         {"data", "data", "bool"},
         json{{"results", {nullptr, nullptr, true}}, {"pos", 7}, {"length", 7}}},
        {"Zrest|",
         {"bytes:0", "string"},
         json{{"results", {{{"length", 0}, {"hex", ""}}, "rest"}}, {"pos", 6}, {"length", 6}}},
        {"", {}, json{{"results", json::array()}, {"pos", 0}, {"length", 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        std::vector<std::string> args{"read", file("stream", row.bytes)};
        args.insert(args.end(), row.ops.begin(), row.ops.end());
        CliRun r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Compared as JSON values, so key order and spacing in the tool's output do not matter.
        EXPECT_EQ(r.parsed(), row.expected) << r.out;
    }
}

TEST_F(CliTest, ParseBuildsTheNamedReplyClass) {
    // Error code 0, the subscriber id and the name, then three counts of zero, so no list entries
    // follow.
    const std::string initial = ResponseWriter()
                                    .integer(0)
                                    .string("77")
                                    .string("Ann")
                                    .integer(0)
                                    .integer(0)
                                    .integer(0)
                                    .str();
    CliRun r = cli({"parse", "InitialResponse", file("initial", initial)});
    ASSERT_EQ(r.status, 0) << r.err;
    json reply = r.parsed();
    EXPECT_EQ(reply["class"], "InitialResponse");
    EXPECT_EQ(reply["errorCode"], 0);
    EXPECT_EQ(reply["subscriberid"], "77");
    EXPECT_EQ(reply["username"], "Ann");

    // An error reply is a result too.
    r = cli({"parse", "DebitResponse", file("refusal", "5|Bad thing|more")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first field, 5, is not zero, so it becomes the error code and the next field the
    // message. The tool still exits with 0, so a script has to look at errorCode to notice a
    // refusal.
    EXPECT_EQ(r.parsed()["errorCode"], 5);
    EXPECT_EQ(r.parsed()["errorMessage"], "Bad thing");
}

TEST_F(CliTest, UrlIsTheBuildersWithTheStoredSubscriberId) {
    // Each run is a new process that reads the id from this file, so it must be written before the
    // first row runs.
    ASSERT_TRUE(Files::writeAtomically(state_.documents() / "subscriberid", "77"));
    const std::string base = server_.url("/q");
    struct Row {
        std::vector<std::string> args;
        std::string url;
    };
    // Reserved characters inside an argument have to be percent-encoded, or "a&b=c" would split
    // into a second parameter: & becomes %26, = becomes %3D, @ becomes %40, | becomes %7C and a
    // space %20. Without the sixth gift argument the rendertext parameter is left out altogether,
    // not sent empty.
    const Row rows[] = {
        {{"url", "subMenuRequest", "12", "0"},
         base + "?requestid=4&subscriberid=77&categoryid=12&startindex=0"},
        {{"url", "toneRequestWithImageId:parentId:extension:saving:", "t1", "-1", "mp3", "0"},
         base + "?requestid=2&subscriberid=77&imageid=t1&parentid=-1&extension=mp3&saving=0"},
        {{"url", "submitFeedbackRequestWithFeedbackId", "4", "a&b=c"},
         base + "?requestid=10&subscriberid=77&id=4&feedback=a%26b%3Dc"},
        // The personal text drawn on a picture is an optional sixth argument.
        {{"url", "giftRequestWithImageId", "2001", "Me", "a@b.c|0|", "Hi", "true"},
         base + "?requestid=136&subscriberid=77&imageid=2001&from=Me&to=a%40b.c%7C0%7C&msg=Hi&"
                "fordownload=true"},
        {{"url", "giftRequestWithImageId", "2001", "Me", "a@b.c|0|", "Hi", "true", "Hi Ann"},
         base + "?requestid=136&subscriberid=77&imageid=2001&from=Me&to=a%40b.c%7C0%7C&msg=Hi&"
                "fordownload=true&rendertext=Hi%20Ann"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1]);
        CliRun r = cli(row.args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(r.parsed(), (json{{"url", row.url}}));
    }
}

TEST_F(CliTest, UsageErrorsAndUnreadableFilesExitWith2) {
    // A readable stream, so the cases that use it fail for their operation, class name or argument
    // count and not for the file.
    const std::string stream = file("stream", "1|");
    // Each case breaks one rule: a missing or unknown command, a missing file, an unknown
    // operation, too few or too many arguments, or a value of the wrong form. Seven gift arguments
    // are one more than the optional sixth allows, and 99999999999 does not fit a 32-bit integer.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"read", (state_.root() / "missing").string(), "string"},
        {"read", stream, "float"},
        {"read", stream, "bytes:x"},
        {"parse", "NoSuchResponse", stream},
        {"parse", "InitialResponse"},
        {"url", "subMenuRequest", "12"},
        {"url", "toneRequestWithImageId", "t1", "minus one", "mp3", "0"},
        {"url", "giftRequestWithImageId", "1", "Me", "a@b.c|0|", "Hi", "true", "text", "more"},
        {"giftRequestWithImageId", "1", "Me", "a@b.c|0|", "Hi"},
        // A flag is spelled as its request carries it.
        {"url", "giftRequestWithImageId", "1", "Me", "a@b.c|0|", "Hi", "1"},
        {"url", "favoriteRequestWithRefId", "1", "true"},
        {"url", "imageRequestWithImageId", "2001", ".png", "", "yes"},
        {"subMenuRequest", "12", "99999999999"},
        {"--temp"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        CliRun r = cli(args);
        EXPECT_EQ(r.status, 2);
        // Nothing may reach standard output on failure, so a script that reads it never takes an
        // error for a result.
        EXPECT_EQ(r.out, "");
        // Diagnostics may come first; the message is the last line.
        ASSERT_FALSE(r.err.empty());
        // The search starts at size - 2 to pass over the final newline. For "a\nb\n" it starts at
        // 2, finds the newline at 1 and yields "b\n". With no earlier newline, npos + 1 wraps to 0
        // and the whole text is taken.
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        EXPECT_EQ(last.rfind("quilloras-cli: ", 0), 0u) << r.err;
        // Fails when the message does not end in a newline, as the count is then 0.
        EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << r.err;
    }
    // Covers the cases that name an exchange directly: their arguments are rejected before any
    // request goes out.
    EXPECT_TRUE(server_.received().empty());
    // Calls run() directly because cli() would put the valid settings file in front. A missing
    // file and one that is not a property list must both be named in the message.
    CliRun r = run({QUILLORAS_CLI_PATH, "--settings", (state_.root() / "none.plist").string(),
                    "url", "initializeRequest"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("none.plist"), std::string::npos) << r.err;
    r = run({QUILLORAS_CLI_PATH, "--settings", file("text.plist", "just text"), "url",
             "initializeRequest"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("text.plist"), std::string::npos) << r.err;
}

TEST_F(CliTest, ConnectAndExchangesTalkToTheServerAndKeepTheState) {
    // Distinctive enough that finding it in the log can't be a coincidence.
    const std::string id = "SUB-31337-XY";
    server_.reply("/q", 200,
                  ResponseWriter()
                      .integer(0)
                      .string(id)
                      .string("Ann")
                      .integer(0)
                      .integer(0)
                      .integer(0)
                      .str());

    CliRun r = cli({"connect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.parsed()["class"], "InitialResponse");
    EXPECT_EQ(server_.last().params.find("requestid")->second, "0");
    // The tool wrote the id to the documents directory it was given, and the next process starts
    // from that file. This is why the request id changes from 0 to 1 below.
    EXPECT_EQ(state_.subscriberFile(), id);

    r = cli({"connect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server_.last().params.find("requestid")->second, "1");
    EXPECT_EQ(server_.last().params.find("subscriberid")->second, id);
    EXPECT_EQ(r.err.find(id), std::string::npos) << "the subscriber id reached the log";
    // The trace shows the URL with the id withheld.
    r = cli({"--verbose", "connect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(id), std::string::npos) << "the subscriber id reached the trace";
    // Proves that the trace did print the URL; without this the check above would also pass on an
    // empty trace.
    EXPECT_NE(r.err.find("subscriberid=<redacted>"), std::string::npos);

    // A later exchange carries the stored id, as in the app.
    server_.reply("/q", 200, "0|1|0|Rock|0|");
    r = cli({"subMenuRequest", "12", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.parsed()["class"], "SubMenuItemResponse");
    EXPECT_EQ(server_.last().rawQuery,
              "requestid=4&subscriberid=" + id + "&categoryid=12&startindex=0");

    // The command below gives only the bare file name, so the recording has to lie in the
    // directory passed as --temp.
    ASSERT_TRUE(Files::writeAtomically(state_.temporary() / "recordedFile.wav",
                                       waveRecording("\x01\x02|x")));
    server_.reply("/upload", 200, "0|Uploaded|vk|tk|0|");
    r = cli({"sendUploadRequestWithThemeId", "42", "recordedFile.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.parsed()["class"], "ToneUploadResponse");
    EXPECT_EQ(server_.last().method, "POST");
    // The upload carries its theme id as a header, not as a query parameter.
    EXPECT_EQ(server_.last().header("themeid"), "42");
}

TEST_F(CliTest, AnUnreachableServerIsAnErrorReplyNotAToolFailure) {
    const std::string unused = unusedLoopbackUrl();
    writeSettings(unused, unused);
    CliRun r = cli({"connect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.parsed()["errorCode"], 1);
    // The client's first line, then the cause, as the app shows it.
    EXPECT_EQ(r.parsed()["errorMessage"],
              "Couldn't connect to server, status 0\nNo server answers at " +
                  unused.substr(7, unused.find('/', 7) - 7) + ".");
}

// Standard error carries one line per exchange and nothing of the reply's fields; --verbose
// adds the field-by-field trace.
TEST_F(CliTest, StandardErrorHasOneLinePerExchangeUnlessVerbose) {
    ResponseWriter page;
    page.integer(0).integer(1).integer(0).string("Rock").integer(0);
    server_.reply("/q", 200, page.str());

    CliRun quiet = cli({"subMenuRequest", "12", "0"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    // Compares the whole stream, so one extra line would fail. The query is cut down to the
    // request id: category and start index must not show up here.
    EXPECT_EQ(quiet.err, "GET " + server_.url("/q") + "?requestid=4: status 200, " +
                             std::to_string(page.str().size()) + " bytes\n");

    CliRun verbose = cli({"--verbose", "subMenuRequest", "12", "0"});
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(verbose.parsed(), quiet.parsed());
    EXPECT_NE(verbose.err.find("PARSE STRING: Rock"), std::string::npos) << verbose.err;
    // The quiet run's line must recur byte for byte, which works because both runs use the same
    // port and the same canned reply.
    EXPECT_NE(verbose.err.find(quiet.err), std::string::npos) << "the request line stays";
}

// A hostile server's texts: on standard output they are JSON strings holding the text as the
// app shows it (UTF-8 as it is, other bytes as Latin-1); on the terminal the trace escapes
// every control character (OSC 0 sets the window title, OSC 52 fills the clipboard) and shows
// no e-mail address.
TEST_F(CliTest, ServerTextsAreUtf8JsonAndReachTheTerminalEscaped) {
    // Holds an escape sequence, a UTF-8 letter that must survive, and U+202E, which reverses the
    // display direction and would make "gnp.exe" look like "exe.png".
    const std::string title = "\x1b]0;owned\x07Zo\xc3\xab \xe2\x80\xae"
                              "gnp.exe";
    const std::string clipboard = "\x1b]52;c;cm0gLXJmIH4K\x07 mail ann@example.org";
    // A lone 0xE9 is not valid UTF-8, so it is taken as Latin-1 and comes out as the two bytes C3
    // A9.
    const std::string latin1 = "Caf\xe9";
    ResponseWriter page;
    // The 3 announces the number of items and must match the texts in the loop below, or the
    // fields after them would be read at the wrong place.
    page.integer(0).integer(1).integer(3);
    for (const std::string& text : {title, clipboard, latin1})
        page.integer(13).string("x").string(text).integer(0);
    page.string("Rock").integer(0);
    server_.reply("/q", 200, page.str());

    CliRun r = cli({"--verbose", "subMenuRequest", "12", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json reply = r.parsed();
    ASSERT_EQ(reply["menuItems"].size(), 3u) << r.out;
    // The parsed value equals the text that was sent, so the escaping on standard output is undone
    // by a JSON reader and loses nothing.
    EXPECT_EQ(reply["menuItems"][0]["menuText"], title);
    EXPECT_EQ(reply["menuItems"][1]["menuText"], clipboard);
    EXPECT_EQ(reply["menuItems"][2]["menuText"], "Caf\xc3\xa9");
    EXPECT_NE(r.out.find("Zo\xc3\xab"), std::string::npos) << "not written as UTF-8: " << r.out;
    for (const std::string& stream : {r.out, r.err}) {
        EXPECT_EQ(stream.find('\x1b'), std::string::npos) << stream;
        EXPECT_EQ(stream.find('\x07'), std::string::npos) << stream;
        EXPECT_EQ(stream.find("\xe2\x80\xae"), std::string::npos) << stream;
    }
    EXPECT_NE(r.err.find("\\x1b]0;owned\\x07Zo\xc3\xab \\u202egnp.exe"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\\x1b]52;c;cm0gLXJmIH4K\\x07 mail <redacted>"), std::string::npos)
        << r.err;
    // Only the trace hides the address. The JSON result keeps it, as the comparison with clipboard
    // above requires.
    EXPECT_EQ(r.err.find("ann@example.org"), std::string::npos) << r.err;
}

} // namespace
