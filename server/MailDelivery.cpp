/*
 * Delivers queued mail from an outbox directory over SMTP, with the directories themselves as the
 * shared state between processes. A worker thread claims a due message by renaming it into this
 * process's directory under "sending", sends it with libcurl, and then moves it to "sent" or
 * "failed" or back to the queue with a file under "retry" that says when it is due again. A lock
 * file held for the life of the process tells others whether its claims are still live. start()
 * has to take that lock before the worker runs; stop() cuts the transfer under way and joins the
 * worker.
 */
#include "MailDelivery.h"

#include "DurableFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

std::string thisHost() {
    char name[256] = {};
    // The buffer is zeroed and its last byte held back, so the name ends in a zero even when it
    // was cut to fit.
    if (::gethostname(name, sizeof name - 1) != 0 || !*name)
        return "localhost";
    // A host name is part of a directory name here: nothing that could climb out of it.
    std::string host = name;
    std::replace(host.begin(), host.end(), '/', '_');
    return host;
}

// ok tells whether the file could be opened; a file that is not there gives an empty text and
// false.
std::string readAll(const fs::path& file, bool& ok) {
    std::ifstream in(file, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names with a leading dot are passed over because files still being written carry one until they
// are renamed. The error code keeps a file that vanishes during the check from throwing.
bool isMessage(const fs::directory_entry& e) {
    const std::string name = e.path().filename().string();
    std::error_code ec;
    return !name.empty() && name.front() != '.' && e.path().extension() == ".eml" &&
           e.is_regular_file(ec);
}

/// What a waiting message's earlier attempts left: their count, when to try again and what the
/// mail server said last.
struct RetryState {
    int attempts = 0;
    std::int64_t nextMs = 0;
    std::string reply;
};

// Reads the "word value" lines that finish() writes. Without a file the defaults stand: no
// attempts so far and a next time of 0, which makes a new message due at once.
RetryState readState(const fs::path& file) {
    RetryState s;
    bool ok = false;
    std::istringstream in(readAll(file, ok));
    std::string word;
    while (in >> word) {
        if (word == "attempts")
            in >> s.attempts;
        else if (word == "next")
            in >> s.nextMs;
        else if (word == "reply") {
            // The reply holds spaces, so the rest of its line is taken whole, less the space that
            // follows the word.
            std::getline(in, s.reply);
            if (!s.reply.empty() && s.reply.front() == ' ')
                s.reply.erase(0, 1);
        }
    }
    return s;
}

/// One line, so that a reply can neither add lines to the state file nor to a terminal.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Wall-clock time, because the value is stored in the retry files and has to mean the same to
// another process or after a restart.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// When the time cannot be read the file counts as new, so it sorts last and is not taken for
// expired.
Clock::time_point modified(const fs::path& file) {
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    if (ec)
        return Clock::now();
    return std::chrono::time_point_cast<Clock::duration>(std::chrono::file_clock::to_sys(t));
}

// Global set-up of libcurl belongs before its use on other threads; start() calls this ahead of
// the worker, and several deliveries in one process share the one call.
void curlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Upload {
    const std::string* data;
    std::size_t at = 0;
};

// libcurl calls this until it returns 0, which happens once at has reached the end of the message.
// Each call copies no more than the buffer holds or the message has left.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* u = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, u->data->size() - u->at);
    std::memcpy(buffer, u->data->data() + u->at, n);
    u->at += n;
    return n;
}

/// The mail server's last reply, and its last refusal (4xx or 5xx), which says more than the
/// goodbye that follows it.
struct Replies {
    std::string last, refusal;
};

/// Reads what the mail server sends; what the client sends (credentials among it) is never
/// looked at.
int onDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    // Of the trace types only the received protocol lines are kept; returning 0 is what libcurl
    // requires of this callback.
    if (type == CURLINFO_HEADER_IN) {
        auto* replies = static_cast<Replies*>(user);
        const std::string line = oneLine(std::string(data, size));
        if (line.empty())
            return 0;
        replies->last = line;
        // The first digit of an SMTP reply gives its class, so "550 ..." is kept as a refusal
        // while a later "221 ..." replaces only last.
        if (line[0] == '4' || line[0] == '5')
            replies->refusal = line;
    }
    return 0;
}

/// The delivery's socket, kept where stop() finds it.
struct SocketSlot {
    std::mutex* mutex;
    int* fd;
    const std::atomic<bool>* cutOff;
};

curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* slot = static_cast<SocketSlot*>(user);
    // Checking the flag and storing the descriptor under one lock leaves stop() no gap: it sets
    // the flag before it takes this lock, so either the socket is already in the slot for it to
    // shut down, or none is opened.
    std::lock_guard lock(*slot->mutex);
    if (slot->cutOff->load())
        return CURL_SOCKET_BAD;
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    *slot->fd = fd;
    return fd;
}

int closeSocket(void* user, curl_socket_t fd) {
    auto* slot = static_cast<SocketSlot*>(user);
    // The slot is cleared under the lock before the close. Otherwise stop() could shut down a
    // descriptor number that the system had meanwhile given to something else.
    std::lock_guard lock(*slot->mutex);
    if (*slot->fd == fd)
        *slot->fd = -1;
    return ::close(fd);
}

/// Ends a transfer once the delivery is stopping.
int watchStop(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A result other than 0 makes libcurl abort the transfer, which send() turns into a Retry.
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

} // namespace

MailDelivery::MailDelivery(Options options) : options_(std::move(options)) {}

// The worker is joined before the lock goes, since closing the descriptor lets other processes
// take over this one's directory.
MailDelivery::~MailDelivery() {
    stop();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

Result<void> MailDelivery::start() {
    curlOnce();
    std::error_code ec;
    for (const char* sub : {"sending", "retry", "sent", "failed"}) {
        fs::create_directories(options_.outbox / sub, ec);
        if (ec) {
            return fail("cannot create " + (options_.outbox / sub).string() + ": " + ec.message());
        }
    }
    // The host name keeps processes apart that share an outbox from different machines, where
    // process ids can coincide.
    const std::string me = thisHost() + "-" + std::to_string(::getpid());
    mine_ = options_.outbox / "sending" / me;
    // A directory of this name is a dead process's that had this id: back to the queue with
    // what it held, before this process takes the name.
    if (fs::exists(mine_, ec)) {
        for (fs::directory_iterator it(mine_, ec), end; !ec && it != end; it.increment(ec))
            if (isMessage(*it)) {
                std::error_code moveError;
                fs::rename(it->path(), options_.outbox / it->path().filename(), moveError);
            }
    }
    // Created and locked under a hidden name, then renamed: no other process ever sees this
    // directory without its lock held.
    const fs::path fresh = options_.outbox / "sending" / ("." + me + ".new");
    // Leftovers of an earlier start that died halfway under the same name are cleared first.
    fs::remove_all(fresh, ec);
    fs::create_directories(fresh, ec);
    // The lock belongs to the open descriptor, not to the path, so it survives the rename below.
    // O_CLOEXEC keeps a program started from here from inheriting it and holding it after this
    // process ends.
    lockFd_ = ::open((fresh / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        return fail("cannot lock " + (fresh / ".lock").string() + ": " + std::strerror(errno));
    }
    // A directory can be renamed onto another only if that one is empty, so the old one goes
    // first.
    fs::remove_all(mine_, ec);
    fs::rename(fresh, mine_, ec);
    if (ec) {
        return fail("cannot claim " + mine_.string() + ": " + ec.message());
    }
    // Run before the worker starts, so that messages left by dead processes are in the queue for
    // its first pass.
    recoverAbandoned();
    worker_ = std::thread([this] { run(); });
    return {};
}

// May be called again, as the destructor does: the flags stay set and a joined thread is no longer
// joinable. The steps cover each place the worker can be: between messages it sees stopping_, in a
// transfer it is cut off, and in its wait it is woken.
void MailDelivery::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cutOff_ = true;
    {
        std::lock_guard lock(socketMutex_);
        // Shut down rather than closed: blocked reads and writes return at once, while the
        // descriptor stays libcurl's to close through closeSocket.
        if (socket_ >= 0)
            ::shutdown(socket_, SHUT_RDWR);
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

// The flag remembers a call made while the worker is busy, so its next wait ends at once instead
// of lasting until the poll time.
void MailDelivery::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

// Returns the messages of dead processes to the queue, then removes retry files that no message
// needs any more. It runs at the start and from run() about once a minute.
void MailDelivery::recoverAbandoned() {
    std::error_code ec;
    const fs::path sending = options_.outbox / "sending";
    for (fs::directory_iterator it(sending, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        if (dir == mine_ || !it->is_directory())
            continue;
        // Opened without O_CREAT, so that a missing lock file shows as ENOENT instead of being
        // made here.
        const int fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // A directory without a lock file is a start that died before it made one (or one
            // under way, which takes far less than a minute).
            std::error_code timeError;
            // Only hidden directories older than a minute are removed. When the time cannot be
            // read last_write_time returns the earliest time there is, which would pass as old, so
            // timeError is checked as well.
            if (errno == ENOENT && dir.filename().string().front() == '.' &&
                fs::last_write_time(dir, timeError) <
                    fs::file_time_type::clock::now() - std::chrono::minutes(1) &&
                !timeError) {
                std::error_code removeError;
                fs::remove_all(dir, removeError);
            }
            continue;
        }
        // The lock is free only when its process is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code walk;
            for (fs::directory_iterator m(dir, walk), mend; !walk && m != mend; m.increment(walk))
                if (isMessage(*m)) {
                    std::error_code moveError;
                    fs::rename(m->path(), options_.outbox / m->path().filename(), moveError);
                }
            std::error_code removeError;
            fs::remove_all(dir, removeError);
        }
        ::close(fd);
    }
    // The retry state of a message no longer waiting or being sent (delivered or failed by a
    // process that stopped before it tidied up).
    for (fs::directory_iterator it(options_.outbox / "retry", ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path name = it->path().filename();
        std::error_code e1;
        // A message waiting for its next attempt still needs its count and due time.
        if (fs::exists(options_.outbox / name, e1))
            continue;
        bool claimed = false;
        std::error_code walk;
        // The message may be claimed by any process, so its name is looked for in every directory
        // under "sending".
        for (fs::directory_iterator d(sending, walk), dend; !walk && d != dend; d.increment(walk))
            claimed = claimed || fs::exists(d->path() / name, e1);
        if (!claimed)
            fs::remove(it->path(), e1);
    }
}

// Takes one message at a time and goes straight on while there are any due; otherwise it sleeps
// until the next retry is due, the poll time passes or someone wakes it. Polling is what finds
// messages put into the outbox without a wake().
void MailDelivery::run() {
    auto lastRecovery = std::chrono::steady_clock::now();
    for (;;) {
        Clock::time_point nextDue = Clock::now() + options_.poll;
        bool delivered = false;
        try {
            delivered = deliverOne(nextDue);
        } catch (const std::exception& e) {
            // An exception leaves delivered false, so the loop waits before it tries again instead
            // of spinning on the same error.
            std::fprintf(stderr, "quilloras-content-server: mail delivery: %s\n", e.what());
        }
        if (std::chrono::steady_clock::now() - lastRecovery > std::chrono::minutes(1)) {
            recoverAbandoned();
            lastRecovery = std::chrono::steady_clock::now();
        }
        std::unique_lock lock(mutex_);
        if (stopping_)
            return;
        if (delivered)
            continue;
        // nextDue was set before the pass began; the second bound keeps the wait within one poll
        // even if the wall clock was set back since.
        const auto until = std::min(nextDue, Clock::now() + options_.poll);
        wake_.wait_until(lock, until, [&] { return stopping_ || woken_; });
        // Cleared under the lock, so a wake() that comes after this sets it anew and shortens the
        // next wait.
        woken_ = false;
        if (stopping_)
            return;
    }
}

// Attempts at most one message, the oldest that is due, and returns true if it did so, whatever
// the outcome. nextDue is lowered to the earliest retry time among the messages passed over. The
// directory is read afresh on each call because other processes add and take files.
bool MailDelivery::deliverOne(Clock::time_point& nextDue) {
    struct Waiting {
        Clock::time_point queued;
        std::string name;
    };
    std::vector<Waiting> waiting;
    std::error_code ec;
    for (fs::directory_iterator it(options_.outbox, ec), end; !ec && it != end; it.increment(ec))
        if (isMessage(*it))
            waiting.push_back({modified(it->path()), it->path().filename().string()});
    // Oldest first; the name settles equal times, so the order does not depend on how the
    // directory lists its files.
    std::sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) {
        return a.queued != b.queued ? a.queued < b.queued : a.name < b.name;
    });
    const std::int64_t now = nowMs();
    for (const Waiting& w : waiting) {
        const RetryState state = readState(options_.outbox / "retry" / w.name);
        // A message that is not due does not hold up those behind it. With now at 10000 and a next
        // time of 12500 it is skipped, and the worker sleeps at most until 12500.
        if (state.nextMs > now) {
            nextDue = std::min(nextDue, Clock::time_point(std::chrono::milliseconds(state.nextMs)));
            continue;
        }
        // The claim: of all processes renaming this file only one finds it.
        std::error_code claimError;
        fs::rename(options_.outbox / w.name, mine_ / w.name, claimError);
        // Another process was quicker, or the file is gone; the next message is tried instead.
        if (claimError)
            continue;
        bool ok = false;
        const std::string message = readAll(mine_ / w.name, ok);
        // Counts this attempt too, so a message without a retry file is on attempt 1.
        const int attempts = state.attempts + 1;
        Attempt attempt;
        if (!ok) {
            attempt = {Outcome::Retry, "the message could not be read"};
        } else {
            const std::string to = recipientOf(message);
            // Without a recipient no later attempt could do better, so this is final at once.
            attempt = to.empty() ? Attempt{Outcome::Failed, "the message has no recipient"}
                                 : send(message, to);
        }
        // The age runs from the file's modification time, which the renames between queue and
        // claim leave alone, so it spans all attempts. As the check follows the attempt, even a
        // message that has lain there longer than the limit gets one try.
        if (attempt.outcome == Outcome::Retry && Clock::now() - w.queued >= options_.giveUpAfter)
            attempt = {Outcome::Failed, "expired after " + std::to_string(attempts) +
                                            " attempts; last reply: " + attempt.reply};
        finish(w.name, attempt, attempts);
        return true;
    }
    return false;
}

/// The gift a message is of, from its name ("...-gift-ID.eml"); 0 when it names none.
static std::int64_t giftOf(const std::string& name) {
    // In "17-gift-42.eml" the mark is found at 2; the number starts six characters on, and strtoll
    // stops at the dot, giving 42.
    const auto at = name.rfind("-gift-");
    if (at == std::string::npos)
        return 0;
    return std::strtoll(name.c_str() + at + 6, nullptr, 10);
}

// Moves a claimed message to where its outcome belongs. The local Record reports the outcome from
// its destructor, which runs on each return below, so the callback is called after the files have
// been moved.
void MailDelivery::finish(const std::string& name, const Attempt& attempt, int attempts) {
    struct Record {
        const Options& options;
        std::int64_t gift;
        const char* state;
        int attempts;
        const std::string& reply;
        ~Record() {
            if (!options.recorded || gift <= 0)
                return;
            // An exception that left a destructor would end the process, so it is caught and
            // logged here.
            try {
                options.recorded(gift, state, attempts, oneLine(reply));
            } catch (const std::exception& e) {
                // The outbox holds the outcome; the row catches up at the next attempt, if any.
                std::fprintf(stderr, "quilloras-content-server: mail delivery: %s\n", e.what());
            }
        }
    } record{options_, giftOf(name),
             attempt.outcome == Outcome::Sent     ? "sent"
             : attempt.outcome == Outcome::Failed ? "failed"
                                                  : "waiting",
             attempts, attempt.reply};
    const fs::path claimed = mine_ / name;
    const fs::path retry = options_.outbox / "retry" / name;
    std::error_code ec;
    switch (attempt.outcome) {
    case Outcome::Sent:
        if (options_.keepSent)
            fs::rename(claimed, options_.outbox / "sent" / name, ec);
        else
            fs::remove(claimed, ec);
        // The message moves first: if the process dies between the two steps only a stale retry
        // file is left, which recoverAbandoned() removes.
        fs::remove(retry, ec);
        return;
    case Outcome::Failed: {
        const fs::path failed = options_.outbox / "failed";
        std::string why =
            "attempts " + std::to_string(attempts) + "\nreply " + oneLine(attempt.reply) + "\n";
        // The reason is written before the message arrives in "failed", so whoever finds the
        // message there can find the reply beside it. If the write fails the message is moved all
        // the same and the error logged.
        if (auto written = writeWholeFile(failed / ("." + name + ".reply.tmp"),
                                          failed / (name + ".reply"), why);
            !written)
            std::fprintf(stderr, "quilloras-content-server: mail delivery: %s\n",
                         written.error().c_str());
        fs::rename(claimed, failed / name, ec);
        fs::remove(retry, ec);
        std::fprintf(stderr, "quilloras-content-server: mail delivery: %s failed: %s\n",
                     name.c_str(), oneLine(attempt.reply).c_str());
        return;
    }
    case Outcome::Retry: {
        // Doubled each attempt up to the longest wait, then drawn from its upper half.
        double wait = static_cast<double>(options_.firstRetry.count());
        // With a first wait of 1000 and a longest of 10000, attempt 3 doubles twice to 4000 and
        // waits between 2000 and 4000; attempt 5 reaches 16000, is cut to 10000 and waits between
        // 5000 and 10000. Stopping at the longest wait keeps a high count from doubling on and on.
        for (int i = 1; i < attempts && wait < static_cast<double>(options_.maxRetry.count()); ++i)
            wait *= 2;
        wait = std::min(wait, static_cast<double>(options_.maxRetry.count()));
        thread_local std::mt19937_64 random{std::random_device{}()};
        // The random part spreads out messages that failed together, so they do not all come back
        // at the same moment.
        wait = std::uniform_real_distribution<double>(wait / 2, wait)(random);
        // readState() reads this back; the reply has to be a single line, because it is taken up
        // to the line's end.
        const std::string state = "attempts " + std::to_string(attempts) + "\nnext " +
                                  std::to_string(nowMs() + static_cast<std::int64_t>(wait)) +
                                  "\nreply " + oneLine(attempt.reply) + "\n";
        // Written before the message returns to the queue. The other way round, a process could
        // claim it in between with the old count and without the wait.
        if (auto written =
                writeWholeFile(options_.outbox / "retry" / ("." + name + ".tmp"), retry, state);
            !written)
            std::fprintf(stderr, "quilloras-content-server: mail delivery: %s\n",
                         written.error().c_str());
        fs::rename(claimed, options_.outbox / name, ec);
        return;
    }
    }
}

// Makes one SMTP transfer with a libcurl handle of its own and sorts the result into Sent, Failed
// (final) or Retry. It runs on the worker thread; stop() reaches into it through cutOff_ and
// socket_.
MailDelivery::Attempt MailDelivery::send(const std::string& message,
                                         const std::string& recipient) const {
    CURL* curl = curl_easy_init();
    if (!curl)
        return {Outcome::Retry, "no SMTP client could be made"};
    char errorText[CURL_ERROR_SIZE] = {};
    Replies replies;
    // libcurl keeps pointers to this, to the replies, the error buffer and the recipient list, so
    // they have to live until the transfer is over.
    Upload upload{&message};
    const std::string from = "<" + options_.mailFrom + ">";
    const std::string to = "<" + recipient + ">";
    curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, options_.url.c_str());
    // Holds the transfer to mail protocols, whatever scheme the configured URL has.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which do not mix with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
    // Connecting gets at most 30 seconds of the whole time: a timeout of 120000 leaves 30000 for
    // it, one of 10000 the full 10000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min<std::int64_t>(options_.timeout.count(), 30000)));
    // With CURLUSESSL_ALL the transfer fails if the server offers no TLS, rather than sending the
    // login and the message in the clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     options_.insecure ? static_cast<long>(CURLUSESSL_NONE)
                                       : static_cast<long>(CURLUSESSL_ALL));
    if (!options_.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile.c_str());
    if (!options_.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, options_.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, options_.password.c_str());
    }
    // A stopping server does not wait for a slow mail server: the message goes back to the
    // queue (Retry), and the mail server, cut off before the end of DATA, kept nothing.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // libcurl calls this only while NOPROGRESS is off. It ends a transfer from within, while the
    // socket callbacks below let stop() break one that is blocked.
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchStop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cutOff_);
    // Declared in this scope because curl_easy_cleanup may still close the connection through
    // closeSocket, which uses the slot.
    SocketSlot slot{&socketMutex_, &socket_, &cutOff_};
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &slot);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &slot);
    // The callback receives the trace only with VERBOSE on, and takes it in place of standard
    // error.
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &replies);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    const CURLcode result = curl_easy_perform(curl);
    long code = 0;
    // The last reply code has to be fetched before the handle is cleaned up; it stays 0 if the
    // server never answered.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);

    if (result == CURLE_OK)
        return {Outcome::Sent, replies.last};
    // The server's own refusal leads and libcurl's text follows in brackets; without a refusal, as
    // on a timeout, libcurl's text stands alone.
    std::string reply = replies.refusal;
    const std::string why = *errorText ? errorText : curl_easy_strerror(result);
    if (reply.empty())
        reply = why;
    else
        reply += " (" + why + ")";
    // A refusal of this message (its sender, recipient or content) is final. A refused login
    // or a certificate that does not verify is the set-up's fault, not the message's: it waits
    // for the operator to mend it, as does anything the mail server asks to try again.
    const bool setUp = result == CURLE_LOGIN_DENIED || result == CURLE_USE_SSL_FAILED ||
                       result == CURLE_PEER_FAILED_VERIFICATION ||
                       result == CURLE_SSL_CONNECT_ERROR || result == CURLE_SSL_CACERT_BADFILE ||
                       result == CURLE_AUTH_ERROR;
    // A 550 for the recipient is Failed. A 451, a broken connection with code 0, and a 535 that
    // libcurl reports as CURLE_LOGIN_DENIED are all Retry.
    if (code >= 500 && code < 600 && !setUp)
        return {Outcome::Failed, reply};
    return {Outcome::Retry, reply};
}

// Walks the header line by line and returns the address of the first "To:" line in any letter
// case. It stops at the empty line, so text in the body is not taken for a recipient; an empty
// result means there is none.
std::string MailDelivery::recipientOf(const std::string& message) {
    std::size_t at = 0;
    while (at < message.size()) {
        std::size_t end = message.find("\r\n", at);
        if (end == std::string::npos)
            end = message.size();
        if (end == at)
            break; // the end of the header
        if (end - at > 3 && strncasecmp(message.c_str() + at, "To:", 3) == 0) {
            const std::string value = message.substr(at + 3, end - at - 3);
            const auto open = value.find('<');
            // The closing bracket is sought from the opening one on, so an earlier '>' does not
            // count. For "To: A <b>" the value is " A <b>", with brackets at 3 and 5, and "b" is
            // taken; without a pair the whole value is used.
            const auto close = value.find('>', open == std::string::npos ? 0 : open);
            std::string address = open != std::string::npos && close != std::string::npos
                                      ? value.substr(open + 1, close - open - 1)
                                      : value;
            // For a value of nothing but spaces find_first_not_of gives npos, and the erase
            // empties it.
            address.erase(0, address.find_first_not_of(' '));
            while (!address.empty() && address.back() == ' ')
                address.pop_back();
            return address;
        }
        at = end + 2;
    }
    return {};
}

// Counts by reading the directories, without a lock or a running delivery, so it works on any
// outbox. Processes may move messages meanwhile, so the numbers are a close picture and not an
// exact one.
MailDelivery::Status MailDelivery::status(const fs::path& outbox) {
    Status s;
    std::error_code ec;
    const auto now = Clock::now();
    auto countIn = [](const fs::path& dir) {
        std::int64_t n = 0;
        std::error_code e;
        for (fs::directory_iterator it(dir, e), end; !e && it != end; it.increment(e))
            n += isMessage(*it);
        return n;
    };
    for (fs::directory_iterator it(outbox, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isMessage(*it))
            continue;
        // Messages with a retry file count here as well, so retrying is a part of waiting, not an
        // addition to it.
        ++s.waiting;
        std::error_code e;
        if (fs::exists(outbox / "retry" / it->path().filename(), e))
            ++s.retrying;
        const auto age =
            std::chrono::duration_cast<std::chrono::seconds>(now - modified(it->path()));
        // A modification time ahead of this clock would give a negative age; it is reported as 0.
        if (!s.oldestWaiting || age > *s.oldestWaiting)
            s.oldestWaiting = std::max(age, std::chrono::seconds(0));
    }
    for (fs::directory_iterator it(outbox / "sending", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory())
            s.sending += countIn(it->path());
    s.sent = countIn(outbox / "sent");
    // The ".reply" files beside the failed messages are not counted, since isMessage() looks at
    // the last extension.
    s.failed = countIn(outbox / "failed");
    return s;
}

std::string MailDelivery::describe(const Status& s) {
    std::string out = "waiting " + std::to_string(s.waiting) + "\nretrying " +
                      std::to_string(s.retrying) + "\nsending " + std::to_string(s.sending) +
                      "\nsent " + std::to_string(s.sent) + "\nfailed " + std::to_string(s.failed) +
                      "\n";
    // With nothing waiting there is no oldest message, and the line is left out rather than given
    // as 0.
    if (s.oldestWaiting)
        out += "oldest-waiting-seconds " + std::to_string(s.oldestWaiting->count()) + "\n";
    return out;
}
