#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

/// A private PostgreSQL cluster for one test program, in a temporary directory on a free
/// loopback port, through tests/support/private_postgres.py (the benchmarks use the same
/// script). It is destroyed with this object, or by the script's watcher when the test program
/// dies first. PGPASSFILE is set so that this process and the servers it starts can log in.
class PostgresCluster {
  public:
    PostgresCluster() {
        directory_ = run("start " + std::to_string(::getpid()));
        if (directory_.empty())
            throw std::runtime_error("the private PostgreSQL cluster did not start");
        ::setenv("PGPASSFILE", (std::filesystem::path(directory_) / "passfile").c_str(), 1);
    }
    ~PostgresCluster() { run("destroy " + directory_); }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    /// One cluster for the whole test program, started on first use.
    static PostgresCluster& shared() {
        static PostgresCluster cluster;
        return cluster;
    }

    /// A new empty database; its connection URI.
    std::string createDatabase(const std::string& name) {
        const std::string uri = run("createdb " + directory_ + " " + name);
        if (uri.empty())
            throw std::runtime_error("cannot create the database " + name);
        return uri;
    }
    /// A clean stop, SIGKILL as a crash would be, and a start after either.
    void stop() { run("stop " + directory_); }
    void kill() { run("kill " + directory_); }
    void restart() { run("restart " + directory_); }
    const std::string& directory() const { return directory_; }

    /// Statements through psql, for reading back what a server stored: the last one's rows,
    /// unaligned and bare, or psql's error.
    static std::string query(const std::string& uri, const std::string& sql) {
        const std::string command =
            "psql -X -q -A -t -v ON_ERROR_STOP=1 '" + uri + "' -c \"" + sql + "\" 2>&1";
        FILE* out = ::popen(command.c_str(), "r");
        std::string text;
        char buf[512];
        while (out && std::fgets(buf, sizeof buf, out))
            text += buf;
        if (out)
            ::pclose(out);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

  private:
    /// The script's first line of output; empty when it failed.
    static std::string run(const std::string& args) {
        const std::string command =
            std::string("python3 ") + QUILLORAS_PRIVATE_POSTGRES + " " + args;
        FILE* out = ::popen(command.c_str(), "r");
        if (!out)
            return {};
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof buf, out))
            text += buf;
        const int status = ::pclose(out);
        if (status != 0)
            return {};
        if (const auto nl = text.find('\n'); nl != std::string::npos)
            text.resize(nl);
        return text;
    }

    std::string directory_;
};
