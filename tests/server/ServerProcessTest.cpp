#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// The server executable run with standard error going to a file in a private directory.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-server-proc-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        log_ = dir_ / "stderr.log";
        // A private database and outbox first, so that the arguments under test come last.
        args.insert(args.begin(), {QUILLORAS_CONTENT_SERVER, "--db", (dir_ / "content.db").string(), "--outbox",
                                   (dir_ / "outbox").string()});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    /// The port from the start-up line, or 0 when the server did not come up within 10 s.
    int waitForPort() {
        for (int i = 0; i < 200; ++i) {
            const std::string text = log();
            const auto at = text.find("listening on http://127.0.0.1:");
            if (at != std::string::npos)
                return std::atoi(text.c_str() + at + std::strlen("listening on http://127.0.0.1:"));
            if (exitedNow())
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    /// The exit status, or -1 when it did not end within 10 s.
    int waitForExit() {
        for (int i = 0; i < 200; ++i) {
            if (exitedNow())
                return status_;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    std::string log() const { return slurp(log_); }
    pid_t pid() const { return pid_; }

private:
    bool exitedNow() {
        if (exited_)
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exited_;
    }

    fs::path dir_, log_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

std::string firstContact(httplib::Client& client) {
    auto res = client.Get("/catalogue?requestid=0&appid=quilloras&versionid=0.1.0&devicetag=desktop&deviceid=dev&mdn=&platform=");
    if (!res || res->status != 200)
        return {};
    const auto a = res->body.find('|');
    return res->body.substr(a + 1, res->body.find('|', a + 1) - a - 1);
}

} // namespace

TEST(ServerProcess, ServesLogsWithoutSubscriberIdsAndStopsOnSignals) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
        ServerProcess server({"--port", "0"});
        ASSERT_GT(server.pid(), 0);
        const int port = server.waitForPort();
        ASSERT_GT(port, 0) << server.log();

        httplib::Client client("127.0.0.1", port);
        const std::string subscriber = firstContact(client);
        ASSERT_EQ(subscriber.size(), 16u);
        ASSERT_TRUE(client.Get("/catalogue?requestid=1&appid=q&versionid=1&deviceid=d&subscriberid=" + subscriber));
        ASSERT_TRUE(client.Get("/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=" + subscriber));
        ASSERT_TRUE(client.Get("/catalogue?requestid=4&categoryid=10&startindex=0&subscriberid=0000"));

        server.signal(sig);
        EXPECT_EQ(server.waitForExit(), 0);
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
    EXPECT_NE(server.log().find("port " + std::to_string(port) + " on 127.0.0.1 is already taken"), std::string::npos)
        << server.log();
    ::close(sock);
}

TEST(ServerProcess, RefusesBadStartingPoints) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--catalogue", "/nonexistent/catalogue"}, 1, "cannot read /nonexistent/catalogue/catalogue.json"},
        {{"--port", "70000"}, 2, "is not a number from 0 to 65535"},
        {{"--port"}, 2, "--port needs a value"},
        {{"--frobnicate"}, 2, "unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ServerProcess server(c.args);
        EXPECT_EQ(server.waitForExit(), c.status);
        EXPECT_NE(server.log().find(c.message), std::string::npos) << server.log();
    }
}
