// The client against a hostile server and a tampered home directory. Every attack runs in a
// child process of its own, so that a crash, a hang or a memory blow-up shows as such and its
// peak memory (getrusage of the child) is its own: each must end in the error reply or the
// refused file, within the test's time-outs, and within the memory its limit allows.

#include "DeepPropertyLists.h"
#include "FaultCases.h"
#include "FaultServer.h"
#include "ScratchState.h"

#include "CommunicationManager.h"
#include "Properties.h"
#include "ResponseWriter.h"

#include "AudioFile.h"
#include "CFURL.h"
#include "DeviceIdentifier.h"
#include "HttpClient.h"
#include "Log.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;
// The fixture hands this to the shared client as its body limit, and the expected message prints
// it in bytes: 64 * 1,048,576 = 67,108,864. The gigabyte replies are sixteen times as large, so a
// client that kept a whole body would far exceed the memory bound as well.
constexpr std::size_t kBodyCap = 64 * kMiB;
// What a child may grow by beyond what its limit allows: libcurl's buffers, thread stacks, the
// sanitizers' bookkeeping. AddressSanitizer also keeps one shadow byte for every eight bytes
// allocated. (A body buffer that doubles as it grows reaches twice the cap.)
constexpr std::size_t kSlack = 4 * kMiB;
#if defined(__SANITIZE_ADDRESS__)
// With AddressSanitizer the shadow bytes count as resident memory too. For an exchange allowed 65
// MiB this gives 65 + 8.125 + 4 = 77.125 MiB, against 69 MiB in the plain build below.
constexpr std::size_t allowed(std::size_t bytes) {
    return bytes + bytes / 8 + kSlack;
}
#else
constexpr std::size_t allowed(std::size_t bytes) {
    return bytes + kSlack;
}
#endif

// Takes the second number of statm, the resident pages, and turns it into KiB, the unit in which
// Linux reports ru_maxrss, so that inChild can subtract one from the other. It gives 0 if the file
// can't be opened or parsed.
long residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // With pages of 4,096 bytes each page counts as 4 KiB, so 1,000 resident pages give 4,000.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The default values stand for a failed run: inChild returns them when it can't make the pipe, and
// leaves all but exited at them when the child ended badly. The tests therefore assert exited
// before they look at the other members.
struct Outcome {
    bool exited = false;    ///< ended normally, not by a signal nor killed as hung
    std::string text;       ///< what the attack returned
    std::size_t grewBy = 0; ///< peak resident memory beyond the start of the attack
    std::chrono::milliseconds took{};
};

/// Runs attack in a child process and reports how it ended. warmUp runs first, so that what
/// any exchange allocates once (libcurl, the log) is not counted.
Outcome inChild(const std::function<std::string()>& attack,
                const std::function<void()>& warmUp = {}) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    // The child starts with a copy of the parent's settings, properties and scratch paths, so a
    // test prepares these before the call. What the child changes in memory is lost with it; only
    // files, requests to the servers and the report on the pipe are visible to the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (warmUp)
            warmUp();
        // Both baselines are taken after the warm-up and directly before the attack, so neither
        // the time nor the growth includes the first exchange.
        const long before = residentKiB();
        const auto start = std::chrono::steady_clock::now();
        const std::string text = attack();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        // The report is the starting KiB, the milliseconds and the text, split by line breaks, for
        // example "20480", "1502" and then the message. The text comes last because it may hold
        // line breaks itself. The child then leaves by _exit, which runs no exit handlers or
        // static destructors inherited from the parent.
        const std::string report =
            std::to_string(before) + "\n" + std::to_string(took.count()) + "\n" + text;
        (void)!::write(out[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent has to close its own copy of the writing end first: while any copy is open, read
    // can't report the end of the data, and the loop below would run until its time limit even
    // after the child had finished.
    std::string report;
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    char buffer[4096];
    for (;;) {
        // Waiting at most 100 ms at a time lets the loop come back to the 30 s limit even when the
        // child writes nothing.
        pollfd p{out[0], POLLIN, 0};
        // A child killed here ends by a signal, so WIFEXITED is false below and the run is
        // reported as not exited.
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // Zero means the child has closed its end, normally by exiting, and the report is
        // complete. A read error ends the loop in the same way.
        if (n <= 0)
            break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // wait4 reaps the child and returns the usage of that one process. RUSAGE_CHILDREN would give
    // the largest peak of all children waited for so far, so one large attack would hide the
    // figures of those after it.
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);

    Outcome outcome;
    outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const std::size_t first = report.find('\n');
    const std::size_t second = report.find('\n', first + 1);
    // A child that crashed, was killed or left an incomplete report has no figures to parse, and
    // std::stol would throw on text without digits.
    if (!outcome.exited || first == std::string::npos || second == std::string::npos)
        return outcome;
    const long before = std::stol(report.substr(0, first));
    outcome.took = std::chrono::milliseconds(std::stol(report.substr(first + 1, second)));
    outcome.text = report.substr(second + 1);
    // ru_maxrss is the peak over the child's whole life, in KiB. The difference is checked for its
    // sign before the cast, since a negative value would turn into an enormous size_t.
    const long grew = usage.ru_maxrss - before;
    outcome.grewBy = grew > 0 ? static_cast<std::size_t>(grew) * 1024 : 0;
    return outcome;
}

// Reduces a reply to text that can pass through the pipe. A reply without an error becomes "(no
// error)", which matches none of the expected messages, so an attack that succeeds fails its test.
std::string messageOf(const Response& reply) {
    return reply.hasError() ? reply.errorMessage().value_or("(error without a message)")
                            : "(no error)";
}

/// Ends the body only when the connection closes: no length, not chunked.
FaultServer::Fault untilClosed() {
    // Without a length the client can't refuse the reply from its header; it has to count the
    // bytes as they arrive. The handler stops at a gigabyte, when a send fails or when the server
    // is stopping, so it can't hold up the end of the test.
    return [](FaultServer& s, int fd) {
        if (!s.send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"))
            return;
        const std::string piece(64 * 1024, 'x');
        for (std::size_t sent = 0; sent < faults::kGigabyte && !s.stopping(); sent += piece.size())
            if (!s.send(fd, piece, true))
                return;
    };
}

/// A valid reply of 1,000 bytes, three bytes at a time every 200 ms: never idle for long, and
/// five minutes in all.
FaultServer::Fault trickle() {
    // The prefix has 7 characters and the filler 993, which matches the announced 1,000. At 3
    // bytes per step that makes 334 pieces, about 67 s of pauses. By the fixture's deadline of 1.5
    // s only about 8 pieces, 24 bytes, have gone out, so the limit on the whole exchange has to
    // end it.
    return [](FaultServer& s, int fd) {
        const std::string body = "0|3|12|" + std::string(993, 'x');
        if (!s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"))
            return;
        for (std::size_t at = 0; at < body.size() && !s.stopping(); at += 3) {
            if (!s.send(fd, body.substr(at, 3), true))
                return;
            s.pause(200ms);
        }
    };
}

// Code and location are captured by value because the handler runs long after this function has
// returned. The empty body and the closed connection leave the client nothing to act on but the
// Location header.
FaultServer::Fault redirect(int code, std::string location) {
    return [code, location](FaultServer& s, int fd) {
        s.send(fd, "HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
}

/// A start-up reply handing out the subscriber id.
std::string initialReply(const std::string& subscriberId) {
    return ResponseWriter()
        .integer(0)
        .string(subscriberId)
        .string("Ann")
        .integer(0)
        .integer(0)
        .integer(0)
        .str();
}

// Runs the shared client under short limits and gives each test two servers. They answer from the
// parent process while the child makes its requests, so their counts and last request can be read
// after the child has gone.
class HostileServer : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before anything is changed, because the client is shared by the whole process and
        // TearDown has to give later tests the settings they expect.
        saved_ = HttpClient::shared().settings();
        HttpSettings settings = faults::faultSettings(saved_);
        settings.maxBodyBytes = kBodyCap;
        // The expected message for the trickling reply, "no complete reply within 1.5 s", spells
        // out this value, so the two have to change together.
        settings.deadline = 1500ms;
        HttpClient::shared().setSettings(settings);
    }
    void TearDown() override { HttpClient::shared().setSettings(saved_); }

    /// A small exchange before the attack, so the child has made one already.
    std::function<void()> warmUp() {
        // Registered in the parent while the arguments of inChild are evaluated, hence before the
        // fork. The function returned below runs in the child and carries only the address.
        server_.on("/warm", FaultServer::status(200, "0|"));
        const std::string url = server_.url("/warm");
        return [url] {
            Properties& store = Properties::sharedInstance();
            // The attack's address is kept and put back because the attack runs next in the same
            // child and reads the same property. Without that it would go to the harmless warm-up
            // page.
            const std::string attack = store.propertyForKey("104").value_or("");
            store.updatePropertiesFrom({{"104", url}});
            CommunicationManager::subMenuRequest(1, 0);
            store.updatePropertiesFrom({{"104", attack}});
        };
    }

    HttpSettings saved_;
    FaultServer server_;
    FaultServer elsewhere_; ///< another origin: another port
};

} // namespace

// Each attack is served at a path of its own and runs in a child; the parent then checks the
// message, the time, the memory, the stored files and what the second server received. That server
// has no reply set for "/stolen", so a status of 404 in an expected message means the redirect was
// followed, while 307 or 302 means it was not.
TEST_F(HostileServer, EveryAttackEndsInAnErrorReplyWithinTimeAndMemory) {
    using Exchange = std::function<std::unique_ptr<Response>()>;
    const Exchange page = [] { return CommunicationManager::subMenuRequest(12, 0); };
    const Exchange upload = [] {
        return CommunicationManager::sendUploadRequestWithThemeId("1001", "recordedFile.wav");
    };
    const Exchange initial = [] { return CommunicationManager::initialRequest(); };
    const std::string tooLarge = "reply larger than " + std::to_string(kBodyCap) + " bytes";

    struct Attack {
        const char* what;
        FaultServer::Fault fault;
        Exchange exchange;
        std::string expected;
        // An announced gigabyte can be refused from its header, so the default of 1 MiB is enough.
        // The two replies without a length may fill the buffer up to the cap before they are
        // refused, and get the cap plus 1 MiB. The id of 1 MiB has to be received before it can be
        // judged, and gets 4 MiB.
        std::size_t memory = kMiB; ///< what the exchange may grow by, before the slack
    } attacks[] = {
        {"1 GiB announced", faults::gigabyte(true), page, tooLarge},
        {"1 GiB chunked", faults::gigabyte(false), page, tooLarge, kBodyCap + kMiB},
        {"1 GiB until the connection closes", untilClosed(), page, tooLarge, kBodyCap + kMiB},
        {"1,000 bytes at 3 bytes per 200 ms", trickle(), page, "no complete reply within 1.5 s"},
        {"the upload redirected to another server", redirect(307, elsewhere_.url("/stolen")),
         upload, "Couldn't connect to server, status 307"},
        {"the upload redirected with a 302 to another server",
         redirect(302, elsewhere_.url("/stolen")), upload,
         "Couldn't connect to server, status 302"},
        {"a page redirected to another server that asks for the id",
         redirect(302, elsewhere_.url("/stolen?subscriberid=77&page=1")), page,
         "Couldn't connect to server, status 404"},
        {"a subscriber id of 1 MB", FaultServer::status(200, initialReply(std::string(kMiB, '7'))),
         initial, "The server sent an unusable subscriber id", 4 * kMiB},
        {"a subscriber id with a line break",
         FaultServer::status(200, initialReply("77\r\nX-Evil: 1")), initial,
         "The server sent an unusable subscriber id"},
    };
    int n = 0;
    for (Attack& a : attacks) {
        SCOPED_TRACE(a.what);
        // Gives "/attack0" to "/attack8", so no attack can meet the handler of an earlier one on
        // the shared server.
        const std::string path = "/attack" + std::to_string(n++);
        server_.on(path, a.fault);
        // A fresh state for each attack, so that nothing an earlier child stored can influence
        // this one. Both address properties point at the attack, so the page, the upload and the
        // start-up exchange all meet it.
        ScratchState state({{"104", server_.url(path)}, {"uploadserver", server_.url(path)}});
        // The child inherits this id and so has something it could give away to the other server.
        Properties::sharedInstance().setSubscriberId("77");
        std::ofstream(state.temporary() / "recordedFile.wav", std::ios::binary)
            << faults::waveFile(4000);
        // The second server lives through the whole loop and its count keeps growing; the
        // difference taken after the run belongs to this attack alone.
        const std::size_t stolenBefore = elsewhere_.requests("/stolen");

        const Outcome outcome = inChild([&] { return messageOf(*a.exchange()); }, warmUp());
        ASSERT_TRUE(outcome.exited) << "the child crashed or hung";
        // The first line; the second says the cause in words for the user.
        EXPECT_EQ(outcome.text.substr(0, outcome.text.find('\n')), a.expected);
        // Twice the deadline of 1.5 s, which leaves room for a slow machine but not for a client
        // that waits for the trickle to finish.
        EXPECT_LT(outcome.took, 3s);
        EXPECT_LE(outcome.grewBy, allowed(a.memory)) << outcome.grewBy / kMiB << " MiB";
        // Nothing was stored for a refused id, and no request reached another origin with it.
        EXPECT_FALSE(fs::exists(state.documents() / "subscriberid"));
        const std::size_t stolen = elsewhere_.requests("/stolen") - stolenBefore;
        // The last head belongs to this attack only if the attack reached the server. For the
        // redirected page the Location itself contains "subscriberid=77", so the check demands
        // that the id is absent from the address requested as well as from the headers.
        if (stolen > 0) {
            EXPECT_EQ(elsewhere_.lastHead().find("subscriberid"), std::string::npos)
                << elsewhere_.lastHead();
        }
    }
    // The uploads never reached the other server; the page went there without the id.
    EXPECT_EQ(elsewhere_.requests("/stolen"), 1u);
}

// The counterpart of the refused uploads: on the same origin a 307, which keeps the method and the
// body, has to be followed with the id and the whole recording. A client that refused every
// redirect would pass the test above and fail here.
TEST_F(HostileServer, ARedirectWithinTheSameServerStillCarriesTheUpload) {
    server_.on("/upload", redirect(307, server_.url("/upload2")));
    server_.on("/upload2", FaultServer::status(200, "0|k1|"));
    ScratchState state({{"uploadserver", server_.url("/upload")}});
    Properties::sharedInstance().setSubscriberId("77");
    const std::string wave = faults::waveFile(4000);
    std::ofstream(state.temporary() / "recordedFile.wav", std::ios::binary) << wave;
    auto reply = CommunicationManager::sendUploadRequestWithThemeId("1001", "recordedFile.wav");
    ASSERT_NE(reply, nullptr);
    EXPECT_FALSE(reply->hasError()) << messageOf(*reply);
    EXPECT_EQ(server_.requests("/upload2"), 1u);
    // "/upload2" is the last request made, so the head and the body kept by the server are those
    // after the redirect, not those of the first attempt.
    EXPECT_NE(server_.lastHead().find("subscriberid: 77"), std::string::npos) << server_.lastHead();
    EXPECT_EQ(server_.lastBody(), wave);
}

namespace {

// The stream is a temporary that closes at the end of its statement, so the bytes are on file
// before the mode changes. Setting the mode explicitly makes it independent of the umask.
void write(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms(0600)) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

/// The log lines of what runs in a child, for the report.
std::string logged(const std::function<void()>& body) {
    // The sink refers to the local string, so it has to be removed before the function returns; a
    // later log line would otherwise write to a string that no longer exists.
    std::string lines;
    Log::setSink([&](std::string_view line) {
        lines.append(line);
        lines.push_back('\n');
    });
    body();
    Log::setSink({});
    return lines;
}

} // namespace

// Each case puts one tampered file where the client looks for it, lets a child read it, and
// expects the value to count as absent, or the recording to be refused, with the reason in the
// log. Running in a child turns a blocked open of a FIFO or an endless read of /dev/zero into a
// failed case instead of a stuck test run.
TEST(TamperedState, EveryTamperedFileIsRefusedWithoutFollowingWaitingOrFillingMemory) {
    // Chooses both the path the file is made at and the call that reads it, so a new kind needs an
    // entry in the path selection and a case in the switch.
    enum class Read { SubscriberId, EmailAddress, Settings, Recording, Preview, DeviceId };
    struct Tamper {
        const char* what;
        Read read;
        std::function<void(const fs::path& file)> make;
        // Looked for anywhere in the child's output. Some cases sit just past a limit: 65 bytes
        // against 64 for the id, and 309 + 12 = 321 against 320 for the e-mail address.
        std::string logs; ///< what the log says
    } tampers[] = {
        {"subscriber id linked to /etc/passwd", Read::SubscriberId,
         [](const fs::path& f) { fs::create_symlink("/etc/passwd", f); },
         "is a symbolic link, not followed"},
        {"subscriber id linked to /dev/zero", Read::SubscriberId,
         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "is a symbolic link, not followed"},
        {"subscriber id a FIFO", Read::SubscriberId,
         [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "is not a regular file"},
        {"subscriber id of 100 MB", Read::SubscriberId,
         [](const fs::path& f) {
             // resize_file needs an existing file, so an empty one is written first. The added
             // length reads as zeros without the test having to write 100 MiB.
             write(f, "");
             fs::resize_file(f, 100 * kMiB);
         },
         "is larger than 64 bytes"},
        {"subscriber id of 65 bytes", Read::SubscriberId,
         [](const fs::path& f) { write(f, std::string(65, '7')); }, "is larger than 64 bytes"},
        {"subscriber id with a line break", Read::SubscriberId,
         [](const fs::path& f) { write(f, "77\nX-Evil: 1"); }, "not printable ASCII"},
        {"e-mail address linked to /dev/zero", Read::EmailAddress,
         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "is a symbolic link, not followed"},
        {"e-mail address a FIFO", Read::EmailAddress,
         [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "is not a regular file"},
        {"e-mail address of 321 bytes", Read::EmailAddress,
         [](const fs::path& f) { write(f, std::string(309, 'a') + "@example.org"); },
         "is larger than 320 bytes"},
        {"settings linked to /dev/zero", Read::Settings,
         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "is a symbolic link, not followed"},
        {"settings a FIFO", Read::Settings, [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); },
         "is not a regular file"},
        {"settings of 2 MiB", Read::Settings,
         [](const fs::path& f) { write(f, std::string(2 * kMiB, ' ') + "<plist/>"); },
         "is larger than 1048576 bytes"},
        {"settings nested 140,000 arrays deep, unclosed", Read::Settings,
         [](const fs::path& f) { write(f, deep::xmlList(140000, false)); },
         "nested deeper than 64 levels"},
        {"settings nested 100,000 arrays deep, binary", Read::Settings,
         [](const fs::path& f) { write(f, deep::binaryList(100000)); },
         "nested deeper than 64 levels"},
        {"recording a FIFO", Read::Recording, [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); },
         "is not a regular file"},
        {"recording linked to /dev/zero", Read::Recording,
         [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "is a symbolic link, not followed"},
        {"tone preview linked to a playable file elsewhere", Read::Preview,
         [](const fs::path& f) {
             // The target lies outside the directory of the link and is a complete, playable file,
             // so only the link itself can be the reason for refusing it.
             const fs::path elsewhere = f.parent_path().parent_path() / "elsewhere.wav";
             write(elsewhere, faults::waveFile(4000));
             fs::create_symlink(elsewhere, f);
         },
         ""},
        {"tone preview a FIFO", Read::Preview, [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); },
         ""},
        {"tone preview of 300 MB", Read::Preview,
         [](const fs::path& f) {
             // The file starts as a valid recording and is then extended, so its beginning gives
             // no cause for refusal and its size has to.
             write(f, faults::waveFile(4000));
             fs::resize_file(f, 300 * kMiB);
         },
         ""},
        {"recording of 33 MiB", Read::Recording,
         [](const fs::path& f) {
             // 33 MiB is 34,603,008 bytes, one MiB above the limit of 33,554,432 named in the log.
             write(f, faults::waveFile(4000));
             fs::resize_file(f, 33 * kMiB);
         },
         "is larger than 33554432 bytes"},
        {"device identifier linked to another's", Read::DeviceId,
         [](const fs::path& f) {
             // Holds an identifier the case below can recognise: if the stored identifier comes
             // back as 32 times "a", the link was followed.
             const fs::path elsewhere = f.parent_path().parent_path() / "other-deviceid";
             write(elsewhere, std::string(32, 'a') + "\n");
             fs::create_symlink(elsewhere, f);
         },
         ""},
    };
    for (Tamper& t : tampers) {
        SCOPED_TRACE(t.what);
        ScratchState state;
        const fs::path settings = state.root() / "settings.plist";
        // The last branch serves Recording, the one kind not named in the chain; a kind added
        // without a branch would silently get the recording's path.
        const fs::path file = t.read == Read::SubscriberId   ? state.documents() / "subscriberid"
                              : t.read == Read::EmailAddress ? state.documents() / "emailFile.txt"
                              : t.read == Read::Settings     ? settings
                              : t.read == Read::Preview      ? state.temporary() / "test.mp3"
                              : t.read == Read::DeviceId     ? state.documents() / "deviceid"
                                                         : state.temporary() / "recordedFile.wav";
        t.make(file);
        // Set before the fork so that the child inherits it. Except in the settings cases nothing
        // exists at this path.
        Properties::setPropertiesFilePath(settings);
        const Read read = t.read;

        const Outcome outcome = inChild([&] {
            std::string result;
            // The result is set inside the logged body and the log lines come back from the call.
            // They are joined afterwards, so the first line of the output is the verdict and the
            // log follows it.
            const std::string lines = logged([&] {
                Properties& store = Properties::sharedInstance();
                switch (read) {
                case Read::SubscriberId:
                    store.loadSubscriberId();
                    result = store.subscriberId() ? "read" : "absent";
                    break;
                case Read::EmailAddress:
                    store.loadEmailAddress();
                    result = store.emailAddress() ? "read" : "absent";
                    break;
                case Read::Settings:
                    store.loadProperties();
                    result = store.properties().empty() ? "absent" : "read";
                    break;
                case Read::Recording:
                    // The file has to be refused before anything is sent: the scratch state names
                    // no upload server, and the expected message is about reading the recording,
                    // not about a connection.
                    result = messageOf(*CommunicationManager::sendUploadRequestWithThemeId(
                        "1001", "recordedFile.wav"));
                    break;
                case Read::Preview: {
                    const CFURLRef url = CFURLCreateWithFileSystemPath(file.string());
                    AudioFileID audio = nullptr;
                    const OSStatus status =
                        AudioFileOpenURL(url, kAudioFileReadPermission, 0, &audio);
                    // The URL comes from a Create function, so it is released here whether or not
                    // the file opened. The audio file is closed only after a successful open, as
                    // there is no valid handle otherwise.
                    CFRelease(url);
                    if (status == noErr)
                        AudioFileClose(audio);
                    result = status == noErr ? "read" : "absent";
                    break;
                }
                // The order of the two conditions matters: storedIdentifier runs first and has to
                // replace the link, and only then is the path tested for still being one.
                case Read::DeviceId:
                    // A new identifier of its own, in a file of its own in place of the link.
                    result = DeviceIdentifier::storedIdentifier() != std::string(32, 'a') &&
                                     !fs::is_symlink(file)
                                 ? "absent"
                                 : "read";
                    break;
                }
            });
            return result + "\n" + lines;
        });
        ASSERT_TRUE(outcome.exited) << "the child crashed or hung";
        // Only the first line is compared, because an error message may continue on a second line
        // and the log lines follow.
        const std::string verdict = outcome.text.substr(0, outcome.text.find('\n'));
        EXPECT_EQ(verdict, t.read == Read::Recording
                               ? "Couldn't read the recording recordedFile.wav"
                               : "absent");
        EXPECT_NE(outcome.text.find(t.logs), std::string::npos) << outcome.text;
        // No process opens the writing end of the FIFOs, so a reader that blocked on one would
        // wait until inChild kills it after 30 s.
        EXPECT_LT(outcome.took, 1s);
        // Comes to 6 MiB in the plain build, far below the 33 to 300 MiB of the largest files. No
        // warm-up runs here, so whatever the child allocates once is included.
        EXPECT_LE(outcome.grewBy, allowed(2 * kMiB)) << outcome.grewBy / kMiB << " MiB";
    }
}

// Loose permissions alone are no reason to refuse a file: both values must still be read. The
// modes are compared after the load calls because those calls are what tightens them, from 0666
// and 0644 to 0600.
TEST(TamperedState, AStateFileOthersMayReadIsTightenedAndStillRead) {
    ScratchState state;
    const fs::path id = state.documents() / "subscriberid";
    const fs::path email = state.documents() / "emailFile.txt";
    write(id, "77", fs::perms(0666));
    write(email, "ann@example.org", fs::perms(0644));
    Properties& store = Properties::sharedInstance();
    store.loadSubscriberId();
    store.loadEmailAddress();
    EXPECT_EQ(store.subscriberId(), "77");
    EXPECT_EQ(store.emailAddress(), "ann@example.org");
    EXPECT_EQ(fs::status(id).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(email).permissions(), fs::perms(0600));
}
