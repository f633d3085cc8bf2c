#pragma once

#include "ReadFile.h"
#include "ServerProcess.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/socket.h>

namespace testing_process {

/// nginx in the foreground with the shipped load-balancer configuration, its upstream servers
/// and listen port replaced by loopback ports and nothing else changed. The main configuration
/// around it (what a distribution's nginx.conf holds) keeps the pid file, the logs and the
/// temporary files in the process's private directory. As root the workers stay root: the
/// private directory is the test's own, and no other user is needed or may exist.
class NginxProcess {
  public:
    /// A certificate and its key for the site's TLS listen line, on a port of its own.
    struct Tls {
        fs::path certificate, key;
    };

    NginxProcess(const std::vector<int>& upstreamPorts, int workers = 2,
                 std::optional<Tls> tls = std::nullopt) {
        port_ = freePort();
        if (tls)
            tlsPort_ = freePort();
        const std::string site =
            siteConfig(readFile(QUILLORAS_NGINX_CONFIG), upstreamPorts, port_, tls, tlsPort_);
        std::string tmpl = (fs::temp_directory_path() / "quilloras-nginx-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        std::ofstream(dir_ / "quilloras.conf") << site;
        std::ostringstream main;
        if (::geteuid() == 0)
            main << "user root;\n";
        main << "worker_processes " << workers << ";\n"
             << "daemon off;\n"
             << "pid " << (dir_ / "nginx.pid").string() << ";\n"
             << "error_log " << (dir_ / "error.log").string() << " warn;\n"
             << "events { worker_connections 4096; }\n"
             << "http {\n"
             // Which process served each request, and every process tried before it.
             << "  log_format upstreams '$request_method $request_uri $status "
                "upstream=$upstream_addr statuses=$upstream_status';\n"
             << "  access_log " << (dir_ / "access.log").string() << " upstreams;\n";
        for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            main << "  " << kind << "_temp_path " << (dir_ / kind).string() << ";\n";
        main << "  include " << (dir_ / "quilloras.conf").string() << ";\n}\n";
        std::ofstream(dir_ / "nginx.conf") << main.str();
        // setpriv (util-linux) has the master stopped, workers and all, when the test program
        // dies first.
        process_ = std::make_unique<ServerProcess>(
            "/usr/bin/setpriv",
            std::vector<std::string>{"--pdeathsig", "TERM", QUILLORAS_NGINX, "-p", dir_.string(),
                                     "-c", (dir_ / "nginx.conf").string(), "-e",
                                     (dir_ / "error.log").string()},
            false);
    }
    ~NginxProcess() {
        // The master stops its workers; a master killed outright would leave them running.
        if (process_) {
            process_->signal(SIGTERM);
            if (process_->waitForExit() == -1)
                process_->signal(SIGKILL);
        }
        process_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    /// Whether it accepts connections within 10 s.
    bool waitUntilListening() {
        for (int i = 0; i < 200; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr = loopback(port_);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (up)
                return true;
            if (process_->exited())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    int port() const { return port_; }
    /// The TLS port; 0 without TLS.
    int tlsPort() const { return tlsPort_; }
    std::string errorLog() const { return readFile(dir_ / "error.log") + process_->log(); }
    std::string accessLog() const { return readFile(dir_ / "access.log"); }

    /// The shipped site with its upstream servers, listen ports and certificate replaced (its
    /// TLS listen line and certificate left out without tls); throws when the file no longer
    /// has the one upstream block, the one plain and the one TLS listen line this expects.
    static std::string siteConfig(const std::string& shipped, const std::vector<int>& ports,
                                  int listenPort, const std::optional<Tls>& tls = std::nullopt,
                                  int tlsPort = 0) {
        std::istringstream in(shipped);
        std::ostringstream out;
        const std::regex server(R"(^(\s*)server\s+[^\s;]+(.*)$)");
        const std::regex listen(R"(^(\s*)listen\s+[^\s;]+(.*)$)");
        const std::regex certificate(R"(^(\s*)(ssl_certificate(_key)?)\s.*$)");
        int upstreams = 0, listens = 0, tlsListens = 0, servers = 0;
        bool inUpstream = false;
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("upstream ", 0) == 0) {
                inUpstream = true;
                ++upstreams;
            } else if (inUpstream && line.rfind("}", 0) == 0) {
                inUpstream = false;
            }
            if (inUpstream && std::regex_match(line, m, server)) {
                // The first server line stands for all of them, with its parameters.
                if (servers++ == 0)
                    for (int port : ports)
                        out << m[1] << "server 127.0.0.1:" << port << m[2] << "\n";
                continue;
            }
            if (!inUpstream && std::regex_match(line, m, listen)) {
                if (m[2].str().find(" ssl") == std::string::npos) {
                    ++listens;
                    out << m[1] << "listen 127.0.0.1:" << listenPort << m[2] << "\n";
                } else {
                    ++tlsListens;
                    if (tls)
                        out << m[1] << "listen 127.0.0.1:" << tlsPort << m[2] << "\n";
                }
                continue;
            }
            if (!inUpstream && std::regex_match(line, m, certificate)) {
                if (tls)
                    out << m[1] << m[2] << " "
                        << (m[3].matched ? tls->key : tls->certificate).string() << ";\n";
                continue;
            }
            out << line << "\n";
        }
        if (upstreams != 1 || listens != 1 || tlsListens != 1 || servers == 0)
            throw std::runtime_error("the shipped nginx configuration has not one upstream block "
                                     "with servers, one plain and one TLS listen line");
        return out.str();
    }

  private:
    static sockaddr_in loopback(int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        return addr;
    }
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = loopback(0);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

    fs::path dir_;
    int port_ = 0, tlsPort_ = 0;
    std::unique_ptr<ServerProcess> process_;
};

} // namespace testing_process
