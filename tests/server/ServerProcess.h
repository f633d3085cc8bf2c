#pragma once

#include "ReadFile.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_process {

namespace fs = std::filesystem;

/// The server executable run with standard error going to a file in a private directory.
class ServerProcess {
  public:
    explicit ServerProcess(std::vector<std::string> args)
        : ServerProcess(QUILLORAS_CONTENT_SERVER, std::move(args), true) {}

    /// Any program; with privateState the server's database and outbox options come first.
    ServerProcess(const std::string& program, std::vector<std::string> args, bool privateState) {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-server-proc-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        log_ = dir_ / "stderr.log";
        // A private database and outbox first, so that the arguments under test come last.
        if (privateState)
            args.insert(args.begin(), {"--db", (dir_ / "content.db").string(), "--outbox",
                                       (dir_ / "outbox").string()});
        args.insert(args.begin(), program);
        stdout_ = dir_ / "stdout.txt";
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 1, stdout_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The child's home is private too, so nothing it does reaches the real one.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0)
                env.push_back(entry);
        }
        const fs::path home = dir_ / "home";
        fs::create_directories(home);
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_DATA_HOME=" + (home / ".local" / "share").string());
        env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
        env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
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
    /// Whether it has ended, without waiting.
    bool exited() { return exitedNow(); }
    void signal(int sig) { ::kill(pid_, sig); }
    std::string log() const { return readFile(log_); }
    std::string output() const { return readFile(stdout_); }
    const fs::path& directory() const { return dir_; }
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

    fs::path dir_, log_, stdout_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

} // namespace testing_process
