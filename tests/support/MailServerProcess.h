/*
 * Runs a private exim daemon for mail tests and reads back what it did. The constructor makes a
 * temporary directory, picks a port, writes the configuration and starts the daemon; start() and
 * stop() can then take it down and bring it back on the same port, with spool, log and Maildir
 * kept. Tests steer it while it runs through flag files that the configuration looks up, and see
 * results by reading the Maildir and the log as plain files. The destructor stops the daemon
 * before it removes the directory under it.
 */
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_process {

/// A private exim on a free loopback port, with its own configuration, spool, log and Maildir
/// in a temporary directory: the machine's own mail set-up is neither read nor changed. Run as
/// root, it runs as the package's own user (Debian-exim), as the package expects.
///
/// What it answers is set by the recipient's local part: "defer-..." gets a 451 until the file
/// accept-deferred exists, "reject-..." a 550, and any message waits at DATA while hold-data
/// exists (a delivery caught under way).
class MailServerProcess {
  public:
    struct Options {
        bool tls = false;           ///< STARTTLS with certificates of a private CA (ca.pem)
        std::string user, password; ///< AUTH PLAIN required when a user is given
        bool tlsOnConnect = false;  ///< with tls: TLS from the first byte (smtps) instead
    };

    explicit MailServerProcess(Options options) : options_(std::move(options)) {
        namespace fs = std::filesystem;
        // mkdtemp replaces the X's in place, so the template has to be a writable string, and dir_
        // takes it only afterwards.
        std::string tmpl = (fs::temp_directory_path() / "quilloras-mail-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);
        for (const char* sub : {"spool", "log", "Maildir"})
            fs::create_directories(dir_ / sub);
        // The script gets the directory as its argument and must leave ca.pem, cert.pem and
        // key.pem there, the names that caFile() and writeConfig() use.
        if (options_.tls &&
            std::system(("'" QUILLORAS_PRIVATE_CA "' '" + dir_.string() + "'").c_str()) != 0)
            throw std::runtime_error("no private CA could be made");
        // The port is chosen once and written into the configuration, so a later start() listens
        // where the clients already look.
        port_ = freePort();
        writeConfig();
        // Without root the daemon runs as the present user, and uid_ and gid_ stay 0, unread.
        // chownAll() comes after writeConfig() so that exim.conf and any certificates change hands
        // as well.
        if (::geteuid() == 0) {
            const passwd* exim = ::getpwnam("Debian-exim");
            if (!exim)
                throw std::runtime_error("no Debian-exim user: is exim4-daemon-light installed?");
            uid_ = exim->pw_uid;
            gid_ = exim->pw_gid;
            chownAll();
        }
        start();
    }
    ~MailServerProcess() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// Starts the daemon (again, on the same port) and waits until it listens.
    void start() {
        // setpriv changes the user and then replaces itself with exim, so pid_ is the daemon's own
        // process and the signal in stop() reaches it.
        std::vector<std::string> args;
        if (::geteuid() == 0)
            args = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                    "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
        for (const char* a : {"/usr/sbin/exim4", "-C"})
            args.push_back(a);
        args.push_back((dir_ / "exim.conf").string());
        // -bdf keeps the daemon in the foreground; if it went to the background, the process
        // spawned here would exit and look like a failed start. -q1s starts a queue run every
        // second.
        for (const char* a : {"-bdf", "-q1s"})
            args.push_back(a);
        // argv points into the strings of args, so args must not change from here until the spawn.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (dir_ / "exim.out").string();
        // Appending keeps the output of earlier starts. Descriptor 2 then follows 1, so error
        // messages land in the file that the exception below quotes.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Up to 400 tries 25 ms apart, about 10 seconds. waitpid notices a daemon that exits early
        // and reaps it; pid_ then goes back to -1 so that stop() can't signal a number that may by
        // then belong to another process. A failed spawn skips the loop.
        for (int i = 0; i < 400 && pid_ > 0; ++i) {
            if (accepts())
                return;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        throw std::runtime_error("exim did not start: " + readFile(dir_ / "exim.out") +
                                 readFile(dir_ / "log" / "mainlog") +
                                 readFile(dir_ / "log" / "paniclog"));
    }
    /// Stops the daemon; the port refuses connections until start().
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        // The daemon's children (a delivery under way) end by themselves.
        for (int i = 0; i < 400 && accepts(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    /// Whether the file named (accept-deferred, hold-data) exists.
    void setFlag(const char* name, bool on) {
        const auto file = dir_ / name;
        // The ACLs test only whether the file exists, and do so while handling a recipient or
        // message, so a change counts without a restart. Removing hold-data doesn't shorten a
        // delay that has already begun.
        if (on) {
            std::ofstream(file) << "1\n";
            ::chmod(file.c_str(), 0644);
        } else {
            std::error_code ec;
            std::filesystem::remove(file, ec);
        }
    }

    /// The delivered messages, as they lie in the Maildir.
    std::vector<std::string> messages() const {
        // Only new and cur are read, since Maildir writers build a message in tmp and move it when
        // it is complete. A directory that doesn't exist yet sets ec and counts as empty.
        std::vector<std::string> out;
        std::error_code ec;
        for (const char* sub : {"new", "cur"})
            for (std::filesystem::directory_iterator it(dir_ / "Maildir" / sub, ec), end;
                 !ec && it != end; it.increment(ec))
                out.push_back(readFile(it->path()));
        return out;
    }
    std::string log() const { return readFile(dir_ / "log" / "mainlog"); }
    int port() const { return port_; }
    const std::filesystem::path& directory() const { return dir_; }
    std::filesystem::path caFile() const { return dir_ / "ca.pem"; }

  private:
    // A file that can't be opened gives an empty string, so start() can join logs that may not
    // exist yet.
    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static int freePort() {
        // Port 0 in the zeroed address lets the kernel pick a free one, and getsockname reads it
        // back.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }
    // A plain TCP connect is the whole test; no SMTP or TLS is spoken, so it works the same with
    // tlsOnConnect.
    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }
    void chownAll() {
        for (auto& e : std::filesystem::recursive_directory_iterator(dir_))
            if (::chown(e.path().c_str(), uid_, gid_) != 0)
                throw std::runtime_error("chown " + e.path().string());
        // The recursive iterator doesn't visit dir_ itself.
        if (::chown(dir_.c_str(), uid_, gid_) != 0)
            throw std::runtime_error("chown " + dir_.string());
    }
    void writeConfig() {
        const std::string d = dir_.string();
        // Without root the daemon can't change user, so the configuration has to name the present
        // one; the same name is used for the group.
        std::string user = "Debian-exim";
        if (::geteuid() != 0)
            if (const passwd* me = ::getpwuid(::geteuid()))
                user = me->pw_name;
        std::ofstream c(dir_ / "exim.conf");
        // exim fills in %s with main, reject or panic, which gives the mainlog and paniclog that
        // log() and start() read.
        c << "primary_hostname = mail.quilloras.test\n"
          << "exim_user = " << user << "\nexim_group = " << user << "\n"
          << "never_users =\n"
          << "keep_environment =\n"
          << "spool_directory = " << d << "/spool\n"
          << "log_file_path = " << d << "/log/%slog\n"
          << "pid_file_path = " << d << "/exim.pid\n"
          << "daemon_smtp_ports = " << port_ << "\n"
          << "local_interfaces = 127.0.0.1\n"
          << "deliver_drop_privilege = true\n"
          << "message_size_limit = 50M\n"
          << "smtp_accept_max = 100\n"
          << "acl_smtp_rcpt = acl_rcpt\nacl_smtp_data = acl_data\n";
        if (options_.tls)
            c << "tls_advertise_hosts = *\ntls_certificate = " << d
              << "/cert.pem\ntls_privatekey = " << d << "/key.pem\n"
              << (options_.tlsOnConnect ? "tls_on_connect_ports = " + std::to_string(port_) + "\n"
                                        : std::string());
        else
            c << "tls_advertise_hosts =\n";
        // Without a user AUTH isn't advertised, so the authenticator written below isn't offered.
        // With one, PLAIN puts the login name in $auth2 and the password in $auth3.
        c << "auth_advertise_hosts = " << (options_.user.empty() ? "" : "*") << "\n"
          << "begin acl\nacl_rcpt:\n";
        // This rule stands first in acl_rcpt, so a client that hasn't logged in is refused before
        // the defer- and reject- rules are looked at.
        if (!options_.user.empty())
            c << "  deny message = authentication required\n       !authenticated = *\n";
        // For defer-bob the condition gives yes while accept-deferred is missing, and the
        // recipient gets the temporary error. Once the file exists it gives no, the defer rule no
        // longer matches, and the recipient falls through to accept.
        c << "  defer message = try again later\n       local_parts = ^defer-.*\n"
          << "       condition = ${if exists{" << d << "/accept-deferred}{no}{yes}}\n"
          << "  deny message = no such mailbox here\n       local_parts = ^reject-.*\n"
          << "  accept\n"
          << "acl_data:\n"
          << "  warn condition = ${if exists{" << d << "/hold-data}{yes}{no}}\n"
          << "       delay = 120s\n"
          << "  accept\n"
          << "begin routers\nall:\n  driver = accept\n  transport = maildir\n"
          << "begin transports\nmaildir:\n  driver = appendfile\n  directory = " << d
          << "/Maildir\n  maildir_format\n  create_directory\n  return_path_add\n"
          << "begin retry\n* * F,1m,10s\n"
          << "begin authenticators\nplain:\n  driver = plaintext\n  public_name = PLAIN\n"
          << "  server_prompts = :\n"
          << "  server_condition = ${if and {{eq{$auth2}{" << options_.user << "}}{eq{$auth3}{"
          << options_.password << "}}}}\n"
          << "  server_set_id = $auth2\n";
    }

    Options options_;
    std::filesystem::path dir_;
    int port_ = 0;
    // -1 when there is no child to signal or wait for.
    pid_t pid_ = -1;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

} // namespace testing_process
