/*
 * Carries http requests to IPv4 literals and localhost over its own non-blocking sockets and hands
 * a URL it cannot take to a fallback. perform() loops over redirect hops; each hop builds one
 * Exchange, a state machine that run() drives through connecting, sending and receiving, waiting
 * in poll between steps. With a run loop, the first 16 ms run on the calling thread and the rest
 * on a worker, which is joined before the result is taken. Exchanges share one idle connection and
 * a set of wake descriptors, each under its own mutex. A stop flag has to be set before the wake,
 * because a woken exchange only looks at its flags.
 */
#include "PlainHttpTransport.h"

#include "RunLoop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's codes for the same failures (CURLcode), so that logs and callers read alike.
constexpr long kCouldntConnect = 7;
constexpr long kPartialFile = 18;
constexpr long kTimedOut = 28;
constexpr long kAborted = 42;
constexpr long kBadArgument = 43;
constexpr long kTooManyRedirects = 47;
constexpr long kGotNothing = 52;
constexpr long kSendError = 55;
constexpr long kRecvError = 56;
constexpr long kFileSizeExceeded = 63;
constexpr long kWeirdReply = 8;
constexpr long kUnsupportedProtocol = 1;

constexpr const char* kUserAgent = "Quilloras/0.1";
// libcurl's limit on a reply's head.
constexpr std::size_t kMaxHeadBytes = 100 * 1024;
// As CurlTransport: a transfer started on the loop's thread holds it for one frame at most.
constexpr auto kOnLoopThreadBudget = std::chrono::milliseconds(16);
constexpr std::size_t kFirstReserve = std::size_t(1) << 20;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return HttpNames::equalIgnoringCase(a, b);
}

std::string lower(std::string_view text) {
    std::string out(text);
    // A plain char can be negative, and std::tolower is defined only for unsigned char values and
    // EOF, hence the cast.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

/// As CurlTransport: a header name is an RFC 9110 token; a value may not break the line.
bool validHeader(std::string_view name, std::string_view value) {
    if (name.empty())
        return false;
    // Read as unsigned, bytes from 0x80 up count as large numbers and fall to the 0x7f test; as
    // plain char they could be negative.
    for (unsigned char c : name)
        if (c <= 0x20 || c >= 0x7f || c == ':' || c == '(' || c == ')' || c == ',' || c == '/' ||
            c == ';' || c == '<' || c == '=' || c == '>' || c == '?' || c == '@' || c == '[' ||
            c == '\\' || c == ']' || c == '{' || c == '}' || c == '"')
            return false;
    // Only the characters that end a header line or a C string are refused; tabs and bytes above
    // 0x7f pass.
    for (unsigned char c : value)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

bool isIpv4(std::string_view host) {
    // inet_pton takes only the full dotted form with four parts, so "127.1" is no address here. It
    // needs a terminated string, which a string_view does not promise, hence the copy.
    in_addr address{};
    return ::inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

HttpResult failure(std::string description, long code, HttpFailure kind = HttpFailure::Other) {
    // Fills in the error fields alone; the status and the rest keep their defaults. Inside an
    // exchange, finish() puts back a status that was already read.
    HttpResult result;
    result.errorDescription = std::move(description);
    result.errorCode = code;
    result.failure = kind;
    return result;
}

/// "120 s", or "1.5 s" for a time-out that is not whole seconds (as CurlTransport says it).
std::string describe(std::chrono::milliseconds time) {
    const auto ms = time.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    char buffer[32];
    // Three significant digits: 1500 ms gives "1.5 s" and 12345 ms gives "12.3 s".
    std::snprintf(buffer, sizeof buffer, "%.3g s", static_cast<double>(ms) / 1000.0);
    return buffer;
}

// Any non-empty value counts and is not parsed, because a request that may need a proxy goes to
// the fallback. The upper-case HTTP_PROXY is not looked at; libcurl ignores it too.
bool proxyNamed() {
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

} // namespace

/// An http URL read the way libcurl reads the plain ones.
struct PlainHttpTransport::Url {
    std::string host;
    // Decimal text without leading zeros, so that ":0080" and no port at all give the same origin.
    std::string port = "80";
    bool portGiven = false;
    /// The request target: the path ("/" when none) and the query, without the fragment.
    std::string target;

    // The key of the idle connection and the measure of "same server". It is compared as a string
    // with what originOf() returns, so both must build the same form.
    std::string origin() const { return "http://" + lower(host) + ":" + port; }
    // Port 80 is left out even when the URL names it: "localhost:80" sends "localhost", while
    // "localhost:8080" keeps its port.
    std::string hostHeader() const { return portGiven && port != "80" ? host + ":" + port : host; }

    // Returns nothing for whatever the fallback has to take: https, other host names, bracketed
    // IPv6 addresses and user info. The last two need no test of their own, since what stands
    // before the first colon is then neither an IPv4 address nor localhost.
    static std::optional<Url> parse(std::string_view url) {
        constexpr std::string_view scheme = "http://";
        if (!startsWithIgnoringCase(url, scheme))
            return std::nullopt;
        // The target goes into the request line unescaped, so a space, a control character or a
        // non-ASCII byte rules the URL out.
        for (unsigned char c : url)
            if (c <= 0x20 || c >= 0x7f)
                return std::nullopt;
        std::string_view rest = url.substr(scheme.size());
        // With no path, query or fragment find_first_of gives npos, and the minimum turns that
        // into the end of the text.
        const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        const std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        Url out;
        const std::size_t colon = authority.find(':');
        out.host = std::string(authority.substr(0, colon));
        if (!(isIpv4(out.host) || equalIgnoringCase(out.host, "localhost")))
            return std::nullopt;
        if (colon != std::string_view::npos) {
            const std::string_view port = authority.substr(colon + 1);
            // At most five digits keeps the number within 99999, so atoi cannot overflow before
            // the range is checked.
            if (port.empty() || port.size() > 5 ||
                !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            const int number = std::atoi(std::string(port).c_str());
            if (number < 1 || number > 65535)
                return std::nullopt;
            out.port = std::to_string(number);
            out.portGiven = true;
        }
        rest = rest.substr(0, rest.find('#'));
        out.target =
            rest.empty() || rest.front() != '/' ? "/" + std::string(rest) : std::string(rest);
        return out;
    }
};

// perform() makes the same two tests again for each hop, because a redirect can lead to a URL that
// is not carried.
bool PlainHttpTransport::carries(std::string_view url) {
    return Url::parse(url).has_value() && !proxyNamed();
}

namespace {

/// Where a Location header leads from base, as an absolute URL.
std::string resolve(const std::string& base, const std::string& location) {
    // An absolute URL starts with its scheme.
    const std::size_t colon = location.find(':');
    if (colon != std::string::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(location[0])) &&
        location.find_first_of("/?#") > colon &&
        std::all_of(location.begin(), location.begin() + static_cast<long>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        }))
        return location;
    const std::size_t schemeEnd = base.find("://");
    const std::string scheme = base.substr(0, schemeEnd + 1);
    if (location.rfind("//", 0) == 0)
        return scheme + location;
    // The search starts behind "://", or the slashes of the scheme itself would be taken for the
    // path.
    const std::size_t pathStart = base.find_first_of("/?#", schemeEnd + 3);
    const std::string root = base.substr(0, pathStart);
    std::string path = pathStart == std::string::npos
                           ? "/"
                           : base.substr(pathStart, base.find('#', pathStart) - pathStart);
    if (path.empty() || path.front() != '/')
        path = "/" + path;
    if (location.empty())
        return root + path;
    if (location.front() == '/')
        return root + location;
    // A location of "?p=2" replaces the query alone: from "/a?p=1" it leads to "/a?p=2".
    const std::string withoutQuery = path.substr(0, path.find('?'));
    if (location.front() == '?')
        return root + withoutQuery + location;
    // A bare fragment names the same resource, so the same path and query are asked for again.
    if (location.front() == '#')
        return root + path;
    // The last segment gives way and its slash stays: "c" seen from "/a/b?x" leads to "/a/c". The
    // query is cut first because it may contain slashes.
    return root + withoutQuery.substr(0, withoutQuery.rfind('/') + 1) + location;
}

/// url without its subscriberid parameters, for a hop to another origin (as CurlTransport).
std::string withoutSecretParameters(const std::string& url) {
    const std::size_t query = url.find('?');
    if (query == std::string::npos)
        return url;
    const std::size_t fragment = url.find('#', query);
    const std::size_t end = fragment == std::string::npos ? url.size() : fragment;
    std::string kept;
    // The last pair ends at `end`, after which pos is end + 1 and the loop stops. With a secret
    // name s, "?a=1&s=7&b=2" keeps "a=1" and "b=2" and joins them again as "a=1&b=2".
    for (std::size_t pos = query + 1; pos <= end;) {
        std::size_t amp = url.find('&', pos);
        if (amp == std::string::npos || amp > end)
            amp = end;
        const std::string_view pair = std::string_view(url).substr(pos, amp - pos);
        const std::string_view name = pair.substr(0, pair.find('='));
        // Empty pairs, as in "a=1&&b=2", are dropped as well.
        if (!pair.empty() && !HttpNames::isSecret(name)) {
            if (!kept.empty())
                kept.push_back('&');
            kept.append(pair);
        }
        pos = amp + 1;
    }
    // When nothing is kept the question mark goes too; the fragment, if there is one, is put back
    // behind.
    std::string out = url.substr(0, kept.empty() ? query : query + 1);
    out += kept;
    out += url.substr(end);
    return out;
}

/// scheme://host:port, lower case with the default port filled in, of an http(s) URL the plain
/// reader cannot take (https): enough to tell origins apart.
std::string originOf(const std::string& url) {
    // A URL that parse() takes gets its origin from there, so that the port is normalised in the
    // same way.
    if (auto plain = PlainHttpTransport::Url::parse(url))
        return plain->origin();
    const std::size_t schemeEnd = url.find("://");
    // The empty text cannot equal the origin of a parsed URL, so such a location counts as another
    // server.
    if (schemeEnd == std::string::npos)
        return {};
    const std::string scheme = lower(url.substr(0, schemeEnd));
    std::string authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Without user info find gives npos, and npos + 1 wraps to 0, which keeps the whole authority.
    authority = authority.substr(authority.find('@') + 1);
    // The colons inside an IPv6 address are not port separators: "[::1]" has no port, "[::1]:8080"
    // has one because its last colon follows the bracket.
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    const bool hasPort =
        colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    std::string host = hasPort ? authority.substr(0, colon) : authority;
    std::string port = hasPort ? authority.substr(colon + 1) : "";
    if (port.empty())
        port = scheme == "https" ? "443" : scheme == "http" ? "80" : "";
    return scheme + "://" + lower(host) + ":" + port;
}

/// One hop of a request: where it goes, with what, and whether it carries the subscriber id.
struct Hop {
    std::string url;
    std::string method;
    // Points at the body of the caller's request, which must outlive the hop. Null means no body,
    // as after a redirect that turns the request into a GET.
    const std::string* body = nullptr;
    // Set anew at each redirect by comparison with the first origin, so it becomes true again when
    // a later hop leads back there.
    bool secretHeaders = true;
};

/// The request's bytes as libcurl sends them: request line, Host, User-Agent, Accept, the
/// caller's headers in their order, then the body's length and, for a body of no stated type,
/// libcurl's form type.
std::string requestHead(const PlainHttpTransport::Url& url, const HttpRequest& request,
                        const Hop& hop, bool sendsBody) {
    // A secret header that this hop withholds counts as not given, so a default takes its place
    // where there is one. The pointer leads into request.headers.
    auto given = [&](std::string_view name) -> const std::string* {
        for (const auto& [n, value] : request.headers)
            if (equalIgnoringCase(n, name) && (hop.secretHeaders || !HttpNames::isSecret(n)))
                return &value;
        return nullptr;
    };
    std::string head;
    head.reserve(256);
    head += hop.method;
    head += ' ';
    head += url.target;
    head += " HTTP/1.1\r\n";
    const std::string* host = given("Host");
    head += "Host: " + (host ? *host : url.hostHeader()) + "\r\n";
    if (!given("User-Agent"))
        head += std::string("User-Agent: ") + kUserAgent + "\r\n";
    if (!given("Accept"))
        head += "Accept: */*\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!hop.secretHeaders && HttpNames::isSecret(name))
            continue;
        // Already written above as the first header; a second Host line would make the request
        // invalid.
        if (equalIgnoringCase(name, "Host"))
            continue;
        head += name;
        // An empty value is written as "Name:" without a trailing space.
        head += value.empty() ? ":" : ": ";
        head += value;
        head += "\r\n";
    }
    // A POST without a body still comes here and states "Content-Length: 0", so the server does
    // not wait for one.
    if (sendsBody) {
        if (!given("Content-Length"))
            head += "Content-Length: " + std::to_string(hop.body ? hop.body->size() : 0) + "\r\n";
        if (!given("Content-Type"))
            head += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    head += "\r\n";
    return head;
}

/// What ends an exchange before its time: the client ended for good, the caller's stop flag,
/// the loop's wait given up.
struct Stops {
    const std::atomic<bool>& abandoned;
    const std::atomic<bool>* caller = nullptr;
    // Set by the loop's thread while a worker runs the exchange, hence atomic.
    std::atomic<bool> givenUp{false};

    // run() asks this once per turn. A flag set without a wake-up is noticed only when poll
    // returns, which takes up to a second.
    bool any() const { return abandoned.load() || (caller && caller->load()) || givenUp.load(); }
};

} // namespace

/// One hop's exchange on one connection, as a machine that can stop when a time comes and go on
/// later on another thread (the loop's thread first, then a worker).
class PlainHttpTransport::Exchange {
  public:
    // The URL, body, settings and stops are kept by reference or pointer. They must outlive the
    // exchange, including the part of it that runs on a worker.
    Exchange(PlainHttpTransport& owner, const Url& url, std::string head, const std::string* body,
             bool headOnly, const HttpSettings& settings, Clock::time_point deadline, Stops& stops)
        : owner_(owner), url_(url), head_(std::move(head)), body_(body), headOnly_(headOnly),
          settings_(settings), deadline_(deadline), stops_(stops) {
        // If no eventfd can be had, wake_ stays negative and run() polls the socket alone; the
        // one-second limit on each wait then brings it back to the stop flags.
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ >= 0)
            owner_.watch(wake_);
    }
    ~Exchange() {
        closeConnection();
        if (wake_ >= 0) {
            // Taken off the list before it is closed: wakeAll() could otherwise write to a number
            // that the system has meanwhile given to another file.
            owner_.unwatch(wake_);
            ::close(wake_);
        }
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    /// Runs until the exchange is over (true) or until `until` (false, to go on later).
    bool run(Clock::time_point until);
    /// The hop's result once run() said it was over; a 3xx with a Location leaves where it
    /// leads (unresolved) in location.
    HttpResult take(std::string& location) {
        location = location_;
        return std::move(result_);
    }

  private:
    // The order is that of a normal exchange. retryFresh() goes back from sending or receiving to
    // Start, and finish() leads to Done from anywhere.
    enum class Phase { Start, Connecting, Sending, ReceivingHead, ReceivingBody, Done };
    enum class Framing { None, Length, Chunked, UntilClose };
    // What the next bytes of a chunked body are. Each chunk passes through Size, Data and DataEnd;
    // a size of 0 leads to Trailer instead.
    enum class Chunk { Size, Data, DataEnd, Trailer };

    PlainHttpTransport& owner_;
    const Url& url_;
    const std::string head_;
    const std::string* body_;
    const bool headOnly_;
    const HttpSettings& settings_;
    const Clock::time_point deadline_;
    Stops& stops_;

    int wake_ = -1;
    int fd_ = -1;
    // True while fd_ came from the idle slot. Only then can a close before any reply mean that the
    // server had simply dropped an old connection.
    bool reused_ = false;
    bool retried_ = false;
    Phase phase_ = Phase::Start;
    // Copies, so that the list from getaddrinfo can be freed at once while later addresses are
    // still to be tried.
    std::vector<sockaddr_storage> addresses_;
    std::vector<socklen_t> addressLengths_;
    std::size_t nextAddress_ = 0;
    Clock::time_point connectStarted_{};
    int lastConnectError_ = 0;
    // Decides how an idle time-out is reported: as Silent once a connection stood, as Unreachable
    // before.
    bool connected_ = false;
    // Counts head and body as one stream: with a head of 200 bytes, 210 means that 10 bytes of the
    // body are out.
    std::size_t sent_ = 0;
    std::size_t received_ = 0;
    // Moved on by bytes sent or received, not by connecting, so the time spent on a connection
    // also counts towards the idle time-out.
    Clock::time_point lastActivity_ = Clock::now();
    // The unparsed part of the head, and later the unfinished line of a chunked body.
    std::string in_;

    Framing framing_ = Framing::None;
    // Bytes still to come of the whole body under Length, or of the current chunk under Chunked.
    std::uint64_t remaining_ = 0;
    Chunk chunk_ = Chunk::Size;
    // Has to be settled before complete() runs, which uses it to choose between keeping and
    // closing the connection.
    bool keepAlive_ = true;
    std::string location_;
    HttpResult result_;

    std::size_t totalToSend() const { return head_.size() + (body_ ? body_->size() : 0); }

    void closeConnection() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    void finish(HttpResult result) {
        // The status survives the exchange's result being replaced, so a body that breaks off
        // after a 200 is reported as a failure with status 200. The partial body is dropped.
        const long status = result_.status;
        result_ = std::move(result);
        result_.status = status;
        closeConnection();
        phase_ = Phase::Done;
    }
    void fail(std::string description, long code, HttpFailure kind) {
        finish(failure(std::move(description), code, kind));
    }
    /// A kept-alive connection that the server closed before answering: the request goes again
    /// on a new one, once, as libcurl does.
    bool retryFresh() {
        // Once a single byte has arrived the server has begun to answer, and the request is not
        // repeated.
        if (!reused_ || retried_ || received_ > 0)
            return false;
        retried_ = true;
        reused_ = false;
        closeConnection();
        // The whole request goes out again from its first byte. in_ needs no clearing, as nothing
        // was received. start() may find another idle connection by then; retried_ still rules out
        // a second repeat.
        sent_ = 0;
        phase_ = Phase::Start;
        return true;
    }

    void start();
    void connectNext();
    void checkConnected();
    void send();
    void receive();
    void parseHead();
    bool consume(const char* data, std::size_t n);
    bool append(const char* data, std::size_t n);
    void complete();
    short waitEvents() const;
};

void PlainHttpTransport::Exchange::start() {
    // An idle connection to the same origin skips resolving and connecting and goes straight to
    // sending.
    int fd = owner_.takeIdle(url_.origin());
    if (fd >= 0) {
        fd_ = fd;
        reused_ = true;
        connected_ = true;
        phase_ = Phase::Sending;
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A literal address is only converted, with no lookup. For localhost, just the address
    // families that the machine has configured are asked for.
    hints.ai_flags = isIpv4(url_.host) ? AI_NUMERICHOST : AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    // Only a literal address or localhost comes here: nothing to wait for on the network.
    if (::getaddrinfo(url_.host.c_str(), url_.port.c_str(), &hints, &found) != 0 || !found) {
        fail("Could not resolve host: " + url_.host, 6, HttpFailure::Unreachable);
        return;
    }
    addresses_.clear();
    addressLengths_.clear();
    for (addrinfo* a = found; a; a = a->ai_next) {
        sockaddr_storage storage{};
        std::memcpy(&storage, a->ai_addr, a->ai_addrlen);
        addresses_.push_back(storage);
        addressLengths_.push_back(a->ai_addrlen);
    }
    ::freeaddrinfo(found);
    nextAddress_ = 0;
    // Taken once for all addresses, so the connect time-out covers the attempts together and not
    // each one.
    connectStarted_ = Clock::now();
    phase_ = Phase::Connecting;
    connectNext();
}

void PlainHttpTransport::Exchange::connectNext() {
    closeConnection();
    while (nextAddress_ < addresses_.size()) {
        const auto& address = addresses_[nextAddress_];
        const socklen_t length = addressLengths_[nextAddress_];
        ++nextAddress_;
        fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastConnectError_ = errno;
            continue;
        }
        // TCP_NODELAY lets a small request leave at once instead of waiting for earlier data to be
        // acknowledged.
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        // A connection on the same machine can be ready at once even on a non-blocking socket; no
        // wait is needed then.
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            connected_ = true;
            phase_ = Phase::Sending;
            return;
        }
        if (errno == EINPROGRESS)
            return; // checkConnected() when it becomes writable
        lastConnectError_ = errno;
        closeConnection();
    }
    // Reached when no address is left, whether the last attempt failed here or was refused later.
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - connectStarted_);
    fail("Failed to connect to " + url_.host + " port " + url_.port + " after " +
             std::to_string(took.count()) + " ms: Couldn't connect to server",
         kCouldntConnect, HttpFailure::Unreachable);
}

// The outcome of a non-blocking connect is in SO_ERROR: 0 means connected, anything else is the
// errno of the failure, and the next address gets its turn.
void PlainHttpTransport::Exchange::checkConnected() {
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) {
        connected_ = true;
        phase_ = Phase::Sending;
        return;
    }
    lastConnectError_ = error;
    connectNext();
}

void PlainHttpTransport::Exchange::send() {
    while (sent_ < totalToSend()) {
        iovec parts[2];
        int count = 0;
        // Head and body go to the kernel in one call, so a small request need not be split. After
        // a partial write the parts are worked out anew from sent_.
        if (sent_ < head_.size()) {
            parts[count++] = {const_cast<char*>(head_.data() + sent_), head_.size() - sent_};
            if (body_ && !body_->empty())
                parts[count++] = {const_cast<char*>(body_->data()), body_->size()};
        } else {
            const std::size_t at = sent_ - head_.size();
            parts[count++] = {const_cast<char*>(body_->data() + at), body_->size() - at};
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<std::size_t>(count);
        // Without MSG_NOSIGNAL, writing to a connection that the peer has closed would raise
        // SIGPIPE, which ends the process by default.
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (n < 0) {
            // A full socket buffer is no error: sent_ keeps the place, and run() calls again once
            // the socket is writable.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            if (retryFresh())
                return;
            fail("Failed sending data to the peer", kSendError, HttpFailure::Broken);
            return;
        }
        sent_ += static_cast<std::size_t>(n);
        lastActivity_ = Clock::now();
    }
    phase_ = Phase::ReceivingHead;
}

short PlainHttpTransport::Exchange::waitEvents() const {
    switch (phase_) {
    case Phase::Connecting:
        return POLLOUT;
    case Phase::Sending:
        return POLLOUT;
    default:
        return POLLIN;
    }
}

bool PlainHttpTransport::Exchange::append(const char* data, std::size_t n) {
    std::string& body = result_.body;
    // Written as a subtraction because the sum could overflow. It cannot go below zero, since this
    // very test keeps the body within the limit.
    if (n > settings_.maxBodyBytes - body.size()) {
        fail("reply larger than " + std::to_string(settings_.maxBodyBytes) + " bytes",
             kFileSizeExceeded, HttpFailure::TooLarge);
        return false;
    }
    // The buffer grows at most twice: to the announced length, or to 1 MiB and then to the
    // limit (see CurlTransport's receiver).
    const std::size_t needed = body.size() + n;
    // Callers reduce remaining_ only after this returns, so under Length remaining_ + body.size()
    // is the announced total. A body of 300000 bytes reserves exactly that on its first piece; ten
    // bytes of a chunked one reserve 1 MiB, or the limit if that is no larger.
    if (needed > body.capacity()) {
        std::size_t want = settings_.maxBodyBytes;
        if (framing_ == Framing::Length && remaining_ + body.size() >= needed &&
            remaining_ + body.size() <= settings_.maxBodyBytes)
            want = static_cast<std::size_t>(remaining_ + body.size());
        else if (needed <= kFirstReserve && kFirstReserve < settings_.maxBodyBytes)
            want = kFirstReserve;
        body.reserve(want);
    }
    body.append(data, n);
    return true;
}

/// Takes body bytes as the reply frames them; false when the exchange ended on them.
bool PlainHttpTransport::Exchange::consume(const char* data, std::size_t n) {
    while (n > 0 && phase_ == Phase::ReceivingBody) {
        switch (framing_) {
        case Framing::None:
            // Bytes past the reply: the connection is not reused.
            keepAlive_ = false;
            return true;
        case Framing::UntilClose:
            return append(data, n);
        case Framing::Length: {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining_));
            if (!append(data, take))
                return false;
            remaining_ -= take;
            data += take;
            n -= take;
            // Bytes behind the body rule out reuse, and this must be known before complete() hands
            // the connection on.
            if (remaining_ == 0) {
                if (n > 0)
                    keepAlive_ = false;
                complete();
            }
            break;
        }
        case Framing::Chunked: {
            if (chunk_ == Chunk::Data) {
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining_));
                if (!append(data, take))
                    return false;
                remaining_ -= take;
                data += take;
                n -= take;
                if (remaining_ == 0)
                    chunk_ = Chunk::DataEnd;
                break;
            }
            // A line: a chunk's size, the end of its data, or a trailer.
            const char* newline = static_cast<const char*>(std::memchr(data, '\n', n));
            // A line can be split over two reads: "1" may come now and "a\r\n" later. The pieces
            // gather in in_ until the newline arrives.
            const std::size_t take = newline ? std::size_t(newline - data) + 1 : n;
            in_.append(data, take);
            data += take;
            n -= take;
            // Bounds the size and trailer lines, which do not count towards the body's limit.
            if (in_.size() > 4096) {
                fail("Malformed encoding found in chunked-encoding", kRecvError,
                     HttpFailure::Broken);
                return false;
            }
            if (!newline)
                break;
            std::string line = in_.substr(0, in_.size() - 1);
            in_.clear();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A chunk's data must be followed by an empty line; anything else means that the
            // stated size was wrong and the framing is lost.
            if (chunk_ == Chunk::DataEnd) {
                if (!line.empty()) {
                    fail("Malformed encoding found in chunked-encoding", kRecvError,
                         HttpFailure::Broken);
                    return false;
                }
                chunk_ = Chunk::Size;
            } else if (chunk_ == Chunk::Size) {
                // Chunk extensions are cut off: "1a;x=1" is read as "1a", which is 1 * 16 + 10 =
                // 26 bytes.
                const std::string size = line.substr(0, line.find_first_of("; \t"));
                std::uint64_t value = 0;
                // Fifteen hexadecimal digits are 60 bits, so the value cannot overflow its 64.
                bool ok = !size.empty() && size.size() <= 15;
                for (char c : size) {
                    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                      : std::isxdigit(static_cast<unsigned char>(c))
                                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                          : -1;
                    ok = ok && digit >= 0;
                    value = value * 16 + static_cast<std::uint64_t>(std::max(digit, 0));
                }
                if (!ok) {
                    fail("Malformed encoding found in chunked-encoding", kRecvError,
                         HttpFailure::Broken);
                    return false;
                }
                // Refused on the announced size, before any of the chunk's data is taken.
                if (value > settings_.maxBodyBytes - result_.body.size()) {
                    fail("reply larger than " + std::to_string(settings_.maxBodyBytes) + " bytes",
                         kFileSizeExceeded, HttpFailure::TooLarge);
                    return false;
                }
                remaining_ = value;
                chunk_ = value == 0 ? Chunk::Trailer : Chunk::Data;
            } else if (line.empty()) {
                // The last chunk's trailers are over.
                if (n > 0)
                    keepAlive_ = false;
                complete();
            }
            break;
        }
        }
    }
    // Done can also mean success here, because complete() ends the exchange too; only a failure
    // gives false.
    return phase_ != Phase::Done || result_.transportOk;
}

void PlainHttpTransport::Exchange::complete() {
    HttpResult done;
    done.transportOk = true;
    done.status = result_.status;
    done.body = std::move(result_.body);
    // Shrinking copies the body, so it is done only up to 8 MiB and when more than 64 KiB lie
    // unused. A chunked reply of 10 KB would otherwise hold on to the 1 MiB reserved for it.
    constexpr std::size_t kCheapCopy = std::size_t(8) << 20;
    if (done.body.size() <= kCheapCopy && done.body.capacity() - done.body.size() > (64u << 10))
        done.body.shrink_to_fit();
    if (keepAlive_ && fd_ >= 0) {
        // The descriptor now belongs to the transport. fd_ is cleared so that finish() does not
        // close the connection just put aside.
        owner_.keepIdle(fd_, url_.origin());
        fd_ = -1;
    }
    finish(std::move(done));
}

void PlainHttpTransport::Exchange::parseHead() {
    for (;;) {
        const std::size_t end = in_.find("\r\n\r\n");
        // An unfinished head is left in in_ for the next read, unless it is over the limit or its
        // first five bytes already show that it is not HTTP.
        if (end == std::string::npos) {
            if (in_.size() > kMaxHeadBytes)
                fail("Too large response headers", kRecvError, HttpFailure::Other);
            else if (in_.size() >= 5 && !startsWithIgnoringCase(in_, "HTTP/"))
                fail("Received HTTP/0.9 when not allowed", kUnsupportedProtocol,
                     HttpFailure::Other);
            return;
        }
        // Keeps the CRLF of the last header line, so each line of the head, the last included,
        // ends in one; the blank line is dropped from in_.
        const std::string head = in_.substr(0, end + 2);
        in_.erase(0, end + 4);
        // Status line: HTTP/1.x NNN reason
        const std::size_t lineEnd = head.find("\r\n");
        const std::string line = head.substr(0, lineEnd);
        int minor = -1;
        int status = 0;
        // The shortest line taken is "HTTP/1.1 200", 12 characters: the minor version is at index
        // 7, a space at 8 and the status from 9. The length test comes first, as the others index
        // into the line.
        if (line.size() < 12 || !startsWithIgnoringCase(line, "HTTP/1.") ||
            !std::isdigit(static_cast<unsigned char>(line[7])) || line[8] != ' ' ||
            std::sscanf(line.c_str() + 9, "%3d", &status) != 1 || status < 100 || status > 999) {
            fail("Unsupported HTTP version in response", kUnsupportedProtocol, HttpFailure::Other);
            return;
        }
        minor = line[7] - '0';
        // A 101 is itself the final reply, so it is not skipped; below it is framed as having no
        // body.
        if (status / 100 == 1 && status != 101)
            continue; // 100 Continue and the like: the reply follows
        result_.status = status;
        // HTTP/1.1 connections persist unless told otherwise, those of HTTP/1.0 do not; a
        // Connection header further down can change either.
        keepAlive_ = minor >= 1;
        bool chunked = false;
        std::optional<std::uint64_t> length;
        for (std::size_t at = lineEnd + 2; at < head.size();) {
            const std::size_t next = head.find("\r\n", at);
            const std::string field = head.substr(at, next - at);
            at = next + 2;
            const std::size_t colon = field.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string name = field.substr(0, colon);
            std::string value = field.substr(colon + 1);
            // For a blank value the first erase removes everything, and npos + 1 in the second
            // wraps to 0, which is valid on an empty string.
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \t") + 1);
            if (equalIgnoringCase(name, "Content-Length")) {
                std::uint64_t n = 0;
                // Nineteen decimal digits stay below 2^64, so n cannot overflow.
                bool ok = !value.empty() && value.size() <= 19;
                for (char c : value) {
                    ok = ok && c >= '0' && c <= '9';
                    n = n * 10 + static_cast<std::uint64_t>(c - '0');
                }
                // A repeated Content-Length is accepted when it says the same; two different
                // lengths leave the end of the body unknown.
                if (!ok || (length && *length != n)) {
                    fail("Invalid Content-Length: value", kWeirdReply, HttpFailure::Other);
                    return;
                }
                length = n;
            } else if (equalIgnoringCase(name, "Transfer-Encoding")) {
                const std::string codings = lower(value);
                // Only the last coding frames the body, so the end of the list is compared: "gzip,
                // chunked" counts and "chunked, gzip" does not.
                chunked =
                    codings.size() >= 7 && codings.compare(codings.size() - 7, 7, "chunked") == 0;
            } else if (equalIgnoringCase(name, "Connection")) {
                const std::string tokens = lower(value);
                if (tokens.find("close") != std::string::npos)
                    keepAlive_ = false;
                else if (tokens.find("keep-alive") != std::string::npos)
                    keepAlive_ = true;
            } else if (equalIgnoringCase(name, "Location") && status / 100 == 3) {
                location_ = value;
            }
        }
        phase_ = Phase::ReceivingBody;
        // These replies have no body whatever their headers say; a HEAD reply may well state the
        // length that a GET would have had. After them chunked comes before a length, as HTTP
        // gives it precedence.
        if (headOnly_ || status == 204 || status == 304 || status / 100 == 1) {
            framing_ = Framing::None;
        } else if (chunked) {
            framing_ = Framing::Chunked;
        } else if (length) {
            // A length over the limit ends the exchange before any of the body arrives.
            if (*length > settings_.maxBodyBytes) {
                fail("reply larger than " + std::to_string(settings_.maxBodyBytes) + " bytes",
                     kFileSizeExceeded, HttpFailure::TooLarge);
                return;
            }
            framing_ = Framing::Length;
            remaining_ = *length;
        } else {
            // Only the closing of the connection marks the end of this body, so there is nothing
            // left to reuse.
            framing_ = Framing::UntilClose;
            keepAlive_ = false;
        }
        // No further byte will come for such a reply, so waiting for one would run into the idle
        // time-out.
        if ((framing_ == Framing::None || (framing_ == Framing::Length && remaining_ == 0))) {
            if (!in_.empty())
                keepAlive_ = false;
            complete();
            return;
        }
        // Moved out first because consume() gathers chunk lines in in_ and would otherwise append
        // to the string it is reading from.
        std::string rest;
        rest.swap(in_);
        consume(rest.data(), rest.size());
        return;
    }
}

void PlainHttpTransport::Exchange::receive() {
    char buffer[65536];
    // Reads until the socket is drained, the exchange ends or a retry begins; run() polls again
    // after that.
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return;
            // Saved before retryFresh(), whose close() may overwrite errno.
            const int error = errno;
            if (retryFresh())
                return;
            fail(std::string("Recv failure: ") + std::strerror(error), kRecvError,
                 HttpFailure::Broken);
            return;
        }
        if (n == 0) {
            // The server closed the connection.
            if (phase_ == Phase::ReceivingBody && framing_ == Framing::UntilClose) {
                complete();
            } else if (retryFresh()) {
            } else if (received_ == 0) {
                fail("Empty reply from server", kGotNothing, HttpFailure::Broken);
            } else if (phase_ == Phase::ReceivingBody && framing_ == Framing::Length) {
                // With a length of 100 and 40 bytes read, the message names 60 bytes remaining.
                fail("transfer closed with " + std::to_string(remaining_) +
                         " bytes remaining to read",
                     kPartialFile, HttpFailure::Broken);
            } else {
                fail("transfer closed with outstanding read data remaining", kPartialFile,
                     HttpFailure::Broken);
            }
            return;
        }
        received_ += static_cast<std::size_t>(n);
        lastActivity_ = Clock::now();
        if (phase_ == Phase::ReceivingHead) {
            in_.append(buffer, static_cast<std::size_t>(n));
            parseHead();
        } else {
            consume(buffer, static_cast<std::size_t>(n));
        }
        // complete() may have given the connection away and cleared fd_, so there must be no
        // further read.
        if (phase_ == Phase::Done)
            return;
    }
}

bool PlainHttpTransport::Exchange::run(Clock::time_point until) {
    while (phase_ != Phase::Done) {
        if (stops_.any()) {
            fail(stops_.abandoned.load() ? "transfer abandoned: the HTTP client was ended"
                                         : "transfer abandoned: the exchange was given up",
                 kAborted, HttpFailure::Stopped);
            break;
        }
        // Compared after the step: a changed phase is tried at once without polling, including a
        // return to Start by retryFresh(). Connecting is the exception, since it has to wait for
        // the socket.
        const Phase before = phase_;
        switch (phase_) {
        case Phase::Start:
            start();
            break;
        case Phase::Sending:
            send();
            break;
        case Phase::ReceivingHead:
        case Phase::ReceivingBody:
            receive();
            break;
        case Phase::Connecting:
        case Phase::Done:
            break;
        }
        if (phase_ == Phase::Done)
            break;
        if (phase_ != before && phase_ != Phase::Connecting)
            continue; // the next phase tries at once
        // Wait for the socket, a wake-up, or the first time that ends something.
        const auto now = Clock::now();
        // The time-outs are tested before `until`, so an exchange whose time is up ends as a
        // failure and is not handed on for later.
        if (now >= deadline_) {
            fail("no complete reply within " + describe(settings_.deadline), kTimedOut,
                 HttpFailure::Deadline);
            break;
        }
        const auto idleEnd = lastActivity_ + settings_.idleTimeout;
        if (now >= idleEnd) {
            fail("nothing arrived for " + std::to_string(settings_.idleTimeout.count()) + " s",
                 kTimedOut, connected_ ? HttpFailure::Silent : HttpFailure::Unreachable);
            break;
        }
        auto wakeAt = std::min({deadline_, idleEnd, until});
        if (phase_ == Phase::Connecting) {
            const auto connectEnd = connectStarted_ + settings_.connectTimeout;
            if (now >= connectEnd) {
                const auto took =
                    std::chrono::duration_cast<std::chrono::milliseconds>(now - connectStarted_);
                fail("Connection timed out after " + std::to_string(took.count()) + " milliseconds",
                     kTimedOut, HttpFailure::Unreachable);
                break;
            }
            wakeAt = std::min(wakeAt, connectEnd);
        }
        // Returning here loses nothing: the state is all in members, and the next call of run()
        // carries on, on whichever thread it is made.
        if (now >= until)
            return false;
        pollfd fds[2] = {{fd_, waitEvents(), 0}, {wake_, POLLIN, 0}};
        // Rounded up: a remainder of 0.4 ms rounded down would make poll return at once, and the
        // loop would spin until the time came.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now);
        const int ready = ::poll(fds, wake_ >= 0 ? 2 : 1,
                                 static_cast<int>(std::min<long long>(wait.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            fail(std::string("poll failed: ") + std::strerror(errno), kRecvError,
                 HttpFailure::Other);
            break;
        }
        // The read sets the eventfd's counter back to 0; left as it is, each later poll would
        // return immediately.
        if (ready > 0 && wake_ >= 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        }
        // Any event counts, not just POLLOUT, because a refused connection shows up as an error or
        // hang-up.
        if (ready > 0 && phase_ == Phase::Connecting && fds[0].revents)
            checkConnected();
    }
    return true;
}

PlainHttpTransport::PlainHttpTransport(Fallback fallback) : fallback_(std::move(fallback)) {}

PlainHttpTransport::~PlainHttpTransport() {
    // Closed without the mutex: an exchange holds a reference to this object, so none may be
    // running any more.
    if (idleFd_ >= 0)
        ::close(idleFd_);
}

int PlainHttpTransport::takeIdle(const std::string& origin) {
    std::lock_guard lock(idleMutex_);
    // A connection to another origin stays in the slot.
    if (idleFd_ < 0 || idleOrigin_ != origin)
        return -1;
    int fd = idleFd_;
    // The slot is emptied under the lock, so no other exchange can take the same connection; from
    // here the caller owns it.
    idleFd_ = -1;
    // A connection the server has closed meanwhile (or that holds bytes nobody asked for) is no
    // use: readable before anything was sent.
    pollfd check{fd, POLLIN, 0};
    // With a time-out of 0 this only looks. Any answer but 0, be it data, a hang-up or an error of
    // poll itself, discards the connection.
    if (::poll(&check, 1, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void PlainHttpTransport::keepIdle(int fd, const std::string& origin) {
    std::lock_guard lock(idleMutex_);
    // abandon() sets the flag before it takes this mutex. So either the flag is seen here, or
    // abandon() finds the connection in the slot and closes it.
    if (abandoned_) {
        ::close(fd);
        return;
    }
    // There is one slot, and the latest connection replaces the one before, whatever its origin.
    if (idleFd_ >= 0)
        ::close(idleFd_);
    idleFd_ = fd;
    idleOrigin_ = origin;
}

void PlainHttpTransport::watch(int wakeFd) {
    std::lock_guard lock(wakeMutex_);
    wakes_.insert(wakeFd);
}

void PlainHttpTransport::unwatch(int wakeFd) {
    std::lock_guard lock(wakeMutex_);
    wakes_.erase(wakeFd);
}

void PlainHttpTransport::wakeAll() {
    // Held during the writes, so unwatch() cannot return, and the descriptor cannot be closed, in
    // the middle of one.
    std::lock_guard lock(wakeMutex_);
    // An eventfd takes writes of eight bytes and adds them up, so several wake-ups before a read
    // are cleared by that one read.
    const std::uint64_t one = 1;
    for (int fd : wakes_)
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void PlainHttpTransport::interrupt() {
    // Sets no flag itself. An exchange whose stop flag is not yet set wakes, finds nothing and
    // goes on, so the caller sets its flag first.
    wakeAll();
}

void PlainHttpTransport::abandon() {
    // Set first, so that a woken exchange finds it and keepIdle() stops filling the slot emptied
    // below.
    abandoned_ = true;
    {
        std::lock_guard lock(idleMutex_);
        if (idleFd_ >= 0)
            ::close(idleFd_);
        idleFd_ = -1;
    }
    wakeAll();
}

HttpResult PlainHttpTransport::perform(const HttpRequest& request, const HttpSettings& current,
                                       RunLoop* loop, const std::atomic<bool>* stop) {
    // Checked before the first hop, and so also for what the fallback is given.
    for (const auto& [name, value] : request.headers)
        if (!validHeader(name, value))
            return failure("invalid HTTP header \"" + name + "\"", kBadArgument);
    std::string method = request.method.empty() ? "GET" : request.method;
    for (unsigned char c : method)
        if (!std::isalpha(c) && c != '-' && c != '_')
            return failure("invalid HTTP method \"" + method + "\"", kBadArgument);
    if (abandoned_)
        return failure("the HTTP client was ended", kAborted, HttpFailure::Stopped);
    if (stop && stop->load())
        return failure("the exchange was given up", kAborted, HttpFailure::Stopped);

    // One point in time for all hops, so a chain of redirects does not get the full time again at
    // each step.
    const auto deadline = Clock::now() + current.deadline;
    // Later hops are measured against this first origin, not against the hop before them.
    const std::string origin = originOf(request.url);
    Hop hop{request.url, method, request.body.empty() ? nullptr : &request.body, true};
    for (long redirects = 0;; ++redirects) {
        std::optional<Url> url = Url::parse(hop.url);
        if (!url || proxyNamed()) {
            // A hop this transport does not carry (https, another host name): libcurl makes
            // it, with what is left of the exchange's redirects and time.
            HttpRequest next{hop.method, hop.url, {}, hop.body ? *hop.body : std::string()};
            for (const auto& header : request.headers)
                if (hop.secretHeaders || !HttpNames::isSecret(header.first))
                    next.headers.push_back(header);
            HttpSettings rest = current;
            // With a limit of 5 and 3 already followed, the fallback may follow 2 more.
            rest.maxRedirects = std::max<long>(0, current.maxRedirects - redirects);
            // At least 1 ms is passed on even when the deadline has gone by, never zero or a
            // negative time.
            rest.deadline = std::max(
                std::chrono::milliseconds(1),
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            return fallback_(next, rest, loop, stop);
        }

        const bool headOnly = hop.method == "HEAD";
        // HEAD sends no body, POST always states one even if it is empty, and other methods send
        // one only when there is one.
        const bool sendsBody =
            !headOnly && !(hop.method == "GET" && !hop.body) && (hop.method == "POST" || hop.body);
        const std::string* body = sendsBody ? hop.body : nullptr;
        // Declared before the exchange, which refers to it and is therefore destroyed first.
        Stops stops{abandoned_, stop};
        Exchange exchange(*this, *url, requestHead(*url, request, hop, sendsBody), body, headOnly,
                          current, deadline, stops);
        if (!loop) {
            exchange.run(Clock::time_point::max());
        } else if (!exchange.run(Clock::now() + kOnLoopThreadBudget)) {
            // Still going after a frame: the rest runs on a worker while the loop keeps running.
            auto done = std::make_shared<std::atomic<bool>>(false);
            // The done flag is shared, not captured by reference: when the wait is given up, the
            // posted function may run after this call has returned. The exchange can go by
            // reference because the worker is joined below.
            std::thread worker([&exchange, done, loop] {
                exchange.run(Clock::time_point::max());
                loop->post([done] { done->store(true); });
            });
            if (!loop->waitFor([&done] { return done->load(); })) {
                // Flag first, then wake. Other exchanges are woken too, but they find no flag of
                // their own and carry on.
                stops.givenUp.store(true);
                wakeAll();
            }
            // Joined in either case: the exchange lives on this stack, and its result may be read
            // only once the worker has let go of it.
            worker.join();
        }
        std::string location;
        HttpResult result = exchange.take(location);
        // A 3xx without a Location is returned as an ordinary reply.
        if (!result.transportOk || location.empty() || result.status / 100 != 3)
            return result;
        location = resolve(hop.url, location);

        // A redirect not followed ends the exchange as a failure with the 3xx status.
        result.transportOk = false;
        result.body.clear();
        // With a limit of 0 the first redirect already ends here; with 5 it is the sixth.
        if (redirects >= current.maxRedirects) {
            result.errorDescription =
                "Maximum (" + std::to_string(current.maxRedirects) + ") redirects followed";
            result.errorCode = kTooManyRedirects;
            result.failure = HttpFailure::Other;
            return result;
        }
        const std::string next = originOf(location);
        if (current.redirectsWithinOrigin && next != origin) {
            result.errorDescription = "redirect to another server not followed";
            result.errorCode = kTooManyRedirects;
            result.failure = HttpFailure::Other;
            return result;
        }
        // Tested before the method can change, so even a 303, which would become a GET, is not
        // followed to another server.
        if (hop.method == "POST" && next != origin) {
            result.errorDescription = "redirect of a POST to another server not followed";
            result.errorCode = kTooManyRedirects;
            result.failure = HttpFailure::Other;
            return result;
        }
        // A 303 turns everything but HEAD into a GET, while 301 and 302 do so for POST alone.
        // Other redirects, such as 307 and 308, repeat the method and the body.
        if ((result.status == 303 && hop.method != "HEAD") ||
            (hop.method == "POST" && (result.status == 301 || result.status == 302))) {
            hop.method = "GET";
            hop.body = nullptr;
        }
        // Away from the first origin, both the secret headers and the secret query parameters are
        // left out.
        hop.secretHeaders = next == origin;
        hop.url = hop.secretHeaders ? location : withoutSecretParameters(location);
    }
}
