#include "AccessLog.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

/// Everything written to a pipe until its last writer closes it, read on a thread of its own
/// once started.
class PipeReader {
  public:
    PipeReader() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            std::abort();
        read_ = fds[0];
        write_ = fds[1];
    }
    ~PipeReader() {
        closeWriteEnd();
        if (thread_.joinable())
            thread_.join();
        ::close(read_);
    }
    int writeEnd() const { return write_; }
    void closeWriteEnd() {
        if (write_ >= 0)
            ::close(write_);
        write_ = -1;
    }
    void start() {
        thread_ = std::thread([this] {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::read(read_, buf, sizeof buf);
                if (n <= 0)
                    break;
                std::lock_guard lock(mutex_);
                text_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    /// Reads one line now, before start(); the port of the start-up line in it, or 0.
    int readLineByHand() {
        std::string line;
        char c;
        while (::read(read_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        text_ += line + "\n";
        const auto at = line.find("listening on http://127.0.0.1:");
        return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 30);
    }
    /// What the pipe holds now, before start(), without waiting for more.
    std::string readWaiting() {
        const int flags = ::fcntl(read_, F_GETFL);
        ::fcntl(read_, F_SETFL, flags | O_NONBLOCK);
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(read_, buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<std::size_t>(n));
        ::fcntl(read_, F_SETFL, flags);
        return out;
    }
    /// What has come so far.
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    /// Waits for the writer's end: everything it wrote.
    std::string all() {
        if (thread_.joinable())
            thread_.join();
        return text_;
    }
    /// Waits (at most a minute) until the text holds `what`.
    bool waitFor(const std::string& what) const {
        for (int i = 0; i < 6000; ++i) {
            if (text().find(what) != std::string::npos)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

  private:
    int read_ = -1, write_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string text_;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

/// The lines dropped, as the notes in the log count them.
std::uint64_t droppedNoted(const std::string& text) {
    std::uint64_t n = 0;
    for (const auto& line : lines(text))
        if (const auto at = line.find("access log: "); at != std::string::npos)
            n += std::strtoull(line.c_str() + at + 12, nullptr, 10);
    return n;
}

} // namespace

TEST(AccessLog, LosesNoLineAndKeepsEachThreadsOrder) {
    constexpr int kThreads = 8, kLines = 4000;
    PipeReader reader;
    reader.start();
    {
        // Room for every line of a thread, so none may be dropped however late the writer runs.
        AccessLog log(reader.writeEnd(), 256 * 1024);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    ASSERT_TRUE(log.append("thread=" + std::to_string(t) +
                                           " line=" + std::to_string(i) + " padding-padding"));
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(log.dropped(), 0u);
    }
    reader.closeWriteEnd();
    std::map<int, int> next;
    int count = 0;
    for (const auto& line : lines(reader.all())) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread=%d line=%d padding-padding", &t, &i), 2)
            << line;
        EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
        next[t] = i + 1;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(AccessLog, FlushWritesEverythingAppendedBefore) {
    PipeReader reader;
    AccessLog log(reader.writeEnd());
    for (int round = 1; round <= 3; ++round) {
        std::thread([&log, round] { log.append("round " + std::to_string(round)); }).join();
        ASSERT_TRUE(log.flush(60s));
        // In the pipe by now, read without waiting.
        EXPECT_EQ(reader.readWaiting(), "round " + std::to_string(round) + "\n");
    }
}

TEST(AccessLog, DropsAndCountsLinesInBoundedMemoryWhenNobodyReadsAndNeverWaits) {
    constexpr int kThreads = 4, kLines = 20000;
    constexpr std::size_t kBuffer = 16 * 1024;
    const std::string padding(90, 'x');
    PipeReader reader; // not read yet: the pipe fills and stays full
    const long pipeBytes = ::fcntl(reader.writeEnd(), F_GETPIPE_SZ);
    ASSERT_GT(pipeBytes, 0);
    std::atomic<std::uint64_t> refused{0};
    {
        AccessLog log(reader.writeEnd(), kBuffer);
        std::vector<std::thread> threads;
        // Had an append waited for the output, these would never end.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kLines; ++i)
                    if (!log.append(padding))
                        ++refused;
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(log.dropped(), refused.load());
        // What was taken fits in each thread's buffer, the writer's batch and the pipe.
        const std::uint64_t taken = std::uint64_t{kThreads} * kLines - refused;
        EXPECT_LE(taken * (padding.size() + 1),
                  2 * kThreads * kBuffer + static_cast<std::size_t>(pipeBytes));

        // Read at last: every line taken comes out, and a note of how many did not.
        reader.start();
        ASSERT_TRUE(reader.waitFor(" lines dropped")) << reader.text().size();
    }
    reader.closeWriteEnd();
    const std::string text = reader.all();
    std::uint64_t written = 0;
    for (const auto& line : lines(text))
        written += line == padding;
    EXPECT_EQ(written, std::uint64_t{kThreads} * kLines - refused);
    EXPECT_EQ(droppedNoted(text), refused.load());
}

TEST(AccessLog, ClosesWithinItsDrainTimeWhenNobodyEverReads) {
    PipeReader reader;
    AccessLog log(reader.writeEnd(), 16 * 1024);
    log.setDrainTimeout(100ms);
    const std::string line(200, 'y');
    // A buffer's worth at a time, until the pipe is full and a flush cannot be done.
    bool stuck = false;
    for (int round = 0; round < 1000 && !stuck; ++round) {
        for (int i = 0; i < 60; ++i)
            log.append(line);
        stuck = !log.flush(100ms);
    }
    EXPECT_TRUE(stuck) << "a pipe nobody reads took every line";
    // The destructor returns: had it waited for a reader, this test would never end.
}

namespace {

/// The server executable with its standard error on a pipe.
class ServerOnPipe {
  public:
    explicit ServerOnPipe(std::vector<std::string> extra) {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "quilloras-access-log-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        dir_ = tmpl;
        std::vector<std::string> args = {QUILLORAS_CONTENT_SERVER,
                                         "--port",
                                         "0",
                                         "--db",
                                         (dir_ / "content.db").string(),
                                         "--outbox",
                                         (dir_ / "outbox").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, log_.writeEnd(), 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        log_.closeWriteEnd();
    }
    ~ServerOnPipe() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    PipeReader& log() { return log_; }
    /// The port once the start-up line has been read; 0 when none came.
    int port() {
        if (!log_.waitFor("listening on http://127.0.0.1:"))
            return 0;
        const std::string text = log_.text();
        const auto at = text.find("127.0.0.1:");
        return std::atoi(text.c_str() + at + 10);
    }
    /// The port from the start-up line read here, byte by byte, and nothing after it.
    int portReadByHand() { return log_.readLineByHand(); }
    void signal(int sig) const { ::kill(pid_, sig); }
    int waitForExit() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    std::filesystem::path dir_;
    PipeReader log_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

std::string firstContact(httplib::Client& client) {
    auto res = client.Get("/catalogue?requestid=0&appid=q&versionid=1&deviceid=d&mdn=&platform=");
    if (!res || res->status != 200)
        return {};
    const auto a = res->body.find('|');
    return res->body.substr(a + 1, res->body.find('|', a + 1) - a - 1);
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

// Only the start-up line is read, then nothing until the end, so the pipe fills: requests go
// on being answered, lines are dropped, and the log counts them once it is read again.
TEST(AccessLogOfTheServer, RequestsNeverWaitForASlowLogWhoseDropsAreCounted) {
    ServerOnPipe server({"--access-log-buffer", "4", "--threads", "2"});
    const int port = server.portReadByHand();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    const std::string subscriber = firstContact(client);
    ASSERT_EQ(subscriber.size(), 26u);
    constexpr int kRequests = 3000; // several times what the pipe and the buffers hold
    for (int i = 0; i < kRequests; ++i) {
        auto res = client.Get("/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" +
                              subscriber);
        ASSERT_TRUE(res) << "request " << i << " was not answered";
        ASSERT_EQ(res->status, 200);
    }
    server.signal(SIGTERM);
    // Read at last, to the end: the lines that were kept, and the count of the others.
    server.log().start();
    EXPECT_EQ(server.waitForExit(), 0);
    const std::string text = server.log().all();
    const std::size_t served = countOf(text, " request=4 status=200 error=0 ");
    const std::uint64_t dropped = droppedNoted(text);
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(served, static_cast<std::size_t>(kRequests));
    EXPECT_EQ(served + countOf(text, " request=0 status=200 ") + dropped,
              static_cast<std::size_t>(kRequests) + 1)
        << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_NE(text.find("stopped"), std::string::npos);
}

TEST(AccessLogOfTheServer, LosesNoLineOnSigtermOrSigint) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        ServerOnPipe server({});
        server.log().start();
        const int port = server.port();
        ASSERT_GT(port, 0);
        constexpr int kClients = 8, kRequests = 150;
        std::string subscriber;
        {
            httplib::Client client("127.0.0.1", port);
            subscriber = firstContact(client);
        }
        ASSERT_EQ(subscriber.size(), 26u);
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                for (int i = 0; i < kRequests; ++i)
                    if (auto res = client.Get(
                            "/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" +
                            subscriber);
                        res && res->status == 200)
                        ++answered;
            });
        for (auto& t : clients)
            t.join();
        ASSERT_EQ(answered, kClients * kRequests);
        // At once after the last answer.
        server.signal(sig);
        EXPECT_EQ(server.waitForExit(), 0);
        const std::string text = server.log().all();
        EXPECT_EQ(countOf(text, " request=4 status=200 error=0 "),
                  static_cast<std::size_t>(kClients * kRequests));
        EXPECT_EQ(countOf(text, "lines dropped"), 0u);
        // Every access line is out before the last line.
        EXPECT_GT(text.find("stopped"), text.rfind(" request=4 "));
    }
}
