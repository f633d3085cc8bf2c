#include "ContentServer.h"

#include "Hex.h"
#include "UrlCoding.h"

#include <sodium.h>

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <random>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// SipHash-2-4 (libsodium's short hash): a keyed hash, so a tag in the log says nothing about
// the id behind it. The key's two words go in as SipHash's k0 and k1, little-endian.
std::uint64_t sipHash(const std::uint64_t key[2], const std::string& data) {
    static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);
    static const int ready = sodium_init(); // once, before the library's first use
    (void)ready;
    unsigned char k[crypto_shorthash_KEYBYTES];
    for (int i = 0; i < 8; ++i) {
        k[i] = static_cast<unsigned char>(key[0] >> (8 * i));
        k[8 + i] = static_cast<unsigned char>(key[1] >> (8 * i));
    }
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(data.data()), data.size(), k);
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | out[i];
    return value;
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Content type of the answers written by Connection::send, error bodies included.
const char* const kReplyType = "application/octet-stream";

// Why a header was refused before it was parsed to the end.
enum class Refusal {
    None,
    RequestLine,
    HeaderSize,
    HeaderFields,
    Method,  ///< a method longer than any this server could implement: 501
    Host,    ///< no Host, or more than one: 400
    Framing, ///< a Transfer-Encoding whose last coding is not chunked: 400
    Coding,  ///< a transfer coding besides chunked: 501
};

// No method this server could implement is longer; the registered ones stop at 17 bytes.
constexpr std::size_t kMaxMethod = 32;

/// Whether a Transfer-Encoding list (every field of it, joined) ends in chunked, applied once;
/// and whether chunked is all it holds.
struct Codings {
    bool framed = false, chunkedOnly = false;
};
Codings readCodings(std::string_view list) {
    std::vector<std::string> codings;
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        item = item.substr(0, item.find(';')); // parameters say nothing about the framing
        const auto b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
        if (b == std::string_view::npos)
            continue;
        std::string coding(item.substr(b, e + 1 - b));
        for (char& c : coding)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        codings.push_back(std::move(coding));
    }
    Codings out;
    out.framed = !codings.empty() && codings.back() == "chunked" &&
                 std::count(codings.begin(), codings.end(), "chunked") == 1;
    out.chunkedOnly = out.framed && codings.size() == 1;
    return out;
}

/// Beast's request parser with the body kept in a string and the header limits counted as the
/// fields come: the request line and the fields have limits of their own.
class RequestParser : public http::basic_parser<true> {
  public:
    RequestParser(const ContentServer::Limits& limits, std::size_t maxBody)
        : limits_(limits), maxBody_(maxBody) {
        // The extra 4 bytes are the line end after the request line and the empty line that closes
        // the header; the two limits count neither. Beast stops at this sum even when no callback
        // has had a chance to count.
        header_limit(static_cast<std::uint32_t>(limits.maxRequestLine + limits.maxHeaderBytes + 4));
        // Counted here: a length beyond the limit is refused from the header, with its size.
        // (Beast 1.74 compares an empty limit as below every length, so no boost::none here.)
        body_limit(std::numeric_limits<std::uint64_t>::max());
    }

    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set just before a callback fails with header_limit, because that one error code stands for
    // three causes; refuseParse reads it to choose between 414 and 431.
    Refusal refusal = Refusal::None;
    bool sawRequestLine = false;
    bool expectContinue = false;

  private:
    void on_request_impl(http::verb, beast::string_view method_text, beast::string_view target_text,
                         int version, error_code& ec) override {
        // "METHOD SP target SP HTTP/1.1"
        if (method_text.size() + target_text.size() + 10 > limits_.maxRequestLine) {
            refusal = Refusal::RequestLine;
            ec = http::error::header_limit;
            return;
        }
        if (method_text.size() > kMaxMethod) {
            // Only its start is kept, for the log.
            method.assign(method_text.data(), kMaxMethod);
            method += "...";
            target.assign(target_text.data(), target_text.size());
            refusal = Refusal::Method;
            ec = http::error::bad_method;
            return;
        }
        method.assign(method_text.data(), method_text.size());
        target.assign(target_text.data(), target_text.size());
        version_ = version;
        sawRequestLine = true;
    }
    void on_response_impl(int, beast::string_view, int, error_code&) override {}
    void on_field_impl(http::field name, beast::string_view name_text, beast::string_view value,
                       error_code& ec) override {
        fieldBytes_ += name_text.size() + value.size() + 4;
        if (++fields_ > limits_.maxHeaderFields || fieldBytes_ > limits_.maxHeaderBytes) {
            refusal =
                fields_ > limits_.maxHeaderFields ? Refusal::HeaderFields : Refusal::HeaderSize;
            ec = http::error::header_limit;
            return;
        }
        // Only an upload reads its headers; a catalogue request is all in its target, but for
        // the client's address a trusted proxy gives.
        if (method == "POST" || beast::iequals(name_text, "X-Forwarded-For"))
            headers.emplace_back(std::string(name_text.data(), name_text.size()),
                                 std::string(value.data(), value.size()));
        if (name == http::field::expect && beast::iequals(value, "100-continue"))
            expectContinue = true;
        if (name == http::field::host)
            ++hosts_;
        if (name == http::field::transfer_encoding) {
            if (!codings_.empty())
                codings_ += ',';
            codings_.append(value.data(), value.size());
        }
    }
    void on_header_impl(error_code& ec) override {
        // Exactly one Host in HTTP/1.1, never two in any version.
        if (hosts_ > 1 || (hosts_ == 0 && version_ >= 11)) {
            refusal = Refusal::Host;
            ec = http::error::bad_field;
            return;
        }
        // A body whose end cannot be known would be read as the next request.
        if (!codings_.empty()) {
            const Codings c = readCodings(codings_);
            refusal = !c.framed        ? Refusal::Framing
                      : !c.chunkedOnly ? Refusal::Coding
                                       : Refusal::None;
            if (refusal != Refusal::None)
                ec = http::error::bad_transfer_encoding;
        }
    }
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
        if (length)
            body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, maxBody_)));
    }
    std::size_t on_body_impl(beast::string_view data, error_code&) override {
        body.append(data.data(), data.size());
        return data.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view data,
                                   error_code& ec) override {
        if (body.size() + data.size() > maxBody_) {
            ec = http::error::body_limit;
            return 0;
        }
        body.append(data.data(), data.size());
        return data.size();
    }
    void on_finish_impl(error_code&) override {}

    const ContentServer::Limits& limits_;
    std::size_t maxBody_;
    std::size_t fieldBytes_ = 0, fields_ = 0;
    int version_ = 11;
    std::size_t hosts_ = 0;
    std::string codings_; ///< every Transfer-Encoding field, joined with commas
};

const char* reason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Internal Server Error";
    }
}

// Form decoding of one query component: %XX is the byte, + a space; a stray % stays as it is.
std::string decodeComponent(std::string_view text) {
    return percentDecode(text, true);
}

// Splits on & and on the first = before decoding, so an encoded separator stays inside its value:
// "q=a%26b&x" gives q the value "a&b" and x an empty one, and "a=b=c" gives a the value "b=c".
// Empty pairs, as in "a=1&&b=2", are skipped.
ContentService::Params parseQuery(std::string_view query) {
    ContentService::Params params;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const auto eq = pair.find('=');
        params.emplace(decodeComponent(pair.substr(0, eq)),
                       eq == std::string_view::npos ? std::string()
                                                    : decodeComponent(pair.substr(eq + 1)));
    }
    return params;
}

/// The path of a request target without its query: origin-form as it stands, absolute-form
/// ("http://host:port/path?query") without its scheme and authority.
std::string_view targetPath(std::string_view target) {
    target = target.substr(0, target.find('?'));
    const auto scheme = target.find("://");
    if (scheme != std::string_view::npos && scheme > 0 && target.front() != '/') {
        const auto slash = target.find('/', scheme + 3);
        return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    return target;
}

/// The query of a request target, in either form; empty when it has none.
std::string_view targetQuery(std::string_view target) {
    const auto question = target.find('?');
    return question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
}

// A steady instant as a plain integer, so that it fits the atomic lastActive. The numbers serve
// for comparison within this process and are not a time of day.
std::int64_t ticks(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

/// A share of the budget for bodies in flight, given back when it goes.
class BodyTicket {
  public:
    BodyTicket() = default;
    BodyTicket(std::function<void(std::size_t)> giveBack, std::size_t bytes)
        : giveBack_(std::move(giveBack)), bytes_(bytes) {}
    BodyTicket(BodyTicket&& o) noexcept
        : giveBack_(std::move(o.giveBack_)), bytes_(std::exchange(o.bytes_, 0)) {}
    BodyTicket& operator=(BodyTicket&& o) noexcept {
        if (this != &o) {
            reset();
            giveBack_ = std::move(o.giveBack_);
            bytes_ = std::exchange(o.bytes_, 0);
        }
        return *this;
    }
    ~BodyTicket() { reset(); }
    void reset() {
        if (bytes_ && giveBack_)
            giveBack_(bytes_);
        bytes_ = 0;
    }

  private:
    std::function<void(std::size_t)> giveBack_;
    std::size_t bytes_ = 0;
};

struct ContentServer::Exchange {
    BodyTicket ticket; ///< the body's share of the budget, until the answer is made
    std::string remote, method, target;
    std::optional<ContentService::Params> params; ///< the query, once decoded
    bool late = false; ///< waited too long for a database thread: answered without running
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status = 200;
    std::string reply;
    std::optional<ReplyFile::Span> file; ///< the reply instead, when it is kept in a file
    const char* extraHeader = nullptr;   ///< one more header line, without its line end
};

/// The threads that run requests which may wait for the database, fed from the I/O threads.
/// A job that waited longer than the queue time-out is run with late set, to answer at once.
class ContentServer::DatabaseThreads {
  public:
    using Job = std::function<void(bool late)>;

    void start(unsigned count, std::chrono::milliseconds queueTimeout) {
        queueTimeout_ = queueTimeout;
        for (unsigned i = 0; i < std::max(count, 1u); ++i)
            threads_.emplace_back([this] { work(); });
    }
    void post(Job job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({Clock::now(), std::move(job)});
        }
        ready_.notify_one();
    }
    /// Lets the jobs under way finish, drops those still waiting, and joins the threads.
    void stop() {
        std::deque<Queued> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(queue_);
        }
        ready_.notify_all();
        for (auto& t : threads_)
            t.join();
        threads_.clear();
    }
    ~DatabaseThreads() { stop(); }

  private:
    struct Queued {
        Clock::time_point since;
        Job job;
    };
    void work() {
        for (;;) {
            Queued next;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            next.job(Clock::now() - next.since > queueTimeout_);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Queued> queue_;
    bool stopping_ = false;
    std::chrono::milliseconds queueTimeout_{0};
    std::vector<std::thread> threads_;
};

/// An io_context per thread, the acceptor, and the table of open connections.
struct ContentServer::Engine {
    // A thread count of 0 still gives one context, which the acceptor and both timers need.
    Engine(ContentServer& s, unsigned threads) : server(s), contexts(makeContexts(threads)) {}

    static std::vector<std::unique_ptr<asio::io_context>> makeContexts(unsigned n) {
        std::vector<std::unique_ptr<asio::io_context>> out;
        // The hint of 1 tells Asio that a single thread will run the context. Running one from a
        // second thread would also break the rule that the handlers of a connection do not
        // overlap.
        for (unsigned i = 0; i < std::max(n, 1u); ++i)
            out.push_back(std::make_unique<asio::io_context>(1));
        return out;
    }

    ContentServer& server;

    // Open connections in the order they came, and how many each address holds. Declared
    // before the io_context: connections still queued in it are destroyed with it and leave
    // the table then.
    std::mutex mutex;
    std::list<std::weak_ptr<Connection>> open;
    std::unordered_map<std::string, std::size_t> perAddress;
    // Bytes of bodies in flight, in all and per address, under the same lock.
    std::size_t bodyBytes = 0;
    std::unordered_map<std::string, std::size_t> bodyBytesPerAddress;

    // Each connection lives on one context, run by one thread: its handlers never run at
    // once, and no context is shared by threads contending for its queue.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::atomic<std::size_t> nextContext{0};
    asio::io_context& ioc() { return *contexts.front(); }
    tcp::acceptor acceptor{ioc()};
    asio::steady_timer acceptPause{ioc()};
    // The sweep has a context and a thread of its own: a long one (a month of subscribers that
    // never came back) holds up no connection.
    asio::io_context sweepContext{1};
    asio::steady_timer sweepTimer{sweepContext};
    std::atomic<bool> running{false};
    // Declared after the contexts, so that it stops (joining its threads) before they go.
    DatabaseThreads database;

    /// Takes the connection into the table, closing the oldest idle one of its address (or of
    /// all) when it would go beyond a limit; false when none is idle and it must go.
    bool admit(const std::shared_ptr<Connection>& c);
    void release(Connection& c);
    /// A share of the body budget for a body of that size from the address; an empty ticket
    /// and false when it would go beyond the limit in all or that address's.
    bool reserveBody(const std::string& address, std::size_t bytes, BodyTicket& ticket);
    void accept();
    void sweep();

  private:
    /// Under the lock: the oldest idle connection, of one address or of any when address is
    /// null, taken out of the table; null when every one is busy.
    std::shared_ptr<Connection> takeOldestIdle(const std::string* address);
    // Does the removal for release and takeOldestIdle; the caller holds the mutex.
    void detach(Connection& c);
};

class ContentServer::Connection : public std::enable_shared_from_this<Connection> {
  public:
    // The buffer limit is the largest permitted header plus one large body read, so a full header
    // can still be followed by body data in the same buffer.
    Connection(ContentServer& server, Engine& engine, tcp::socket socket)
        : server_(server), engine_(engine), socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          buffer_(server.limits_.maxRequestLine + server.limits_.maxHeaderBytes + 4 + kReadSize) {
        error_code ec;
        const auto peer = socket_.remote_endpoint(ec);
        // The lookup fails when the peer has already gone. Such connections share the name "-" and
        // are counted together under the limit per address.
        remote = ec ? std::string("-") : peer.address().to_string();
        socket_.set_option(tcp::no_delay(true), ec);
        lastActive.store(ticks(Clock::now()));
        idle.store(true);
    }
    // Covers connections destroyed along with their context without passing through close. After a
    // close this second release finds nothing to do.
    ~Connection() { engine_.release(*this); }

    void start() {
        asio::dispatch(socket_.get_executor(),
                       [self = shared_from_this()] { self->awaitRequest(); });
    }
    /// From any thread: the connection was chosen to make room and closes.
    void evict() {
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
    }
    /// Refuses a connection beyond the limits with a short answer.
    void refuse() {
        static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                   "Connection: close\r\n\r\n";
        error_code ec;
        socket_.non_blocking(true, ec);
        socket_.send(asio::buffer(busy, sizeof busy - 1), 0, ec);
        close();
    }

    // Read by the table under its lock.
    std::string remote;
    /// When it was accepted or last began to answer: the older, the sooner it goes when room
    /// is needed (taken when the answer starts, so a slow thread cannot make it look newer).
    std::atomic<std::int64_t> lastActive{0};
    std::atomic<bool> idle{false}; ///< waiting for or reading a request header
    // Valid only while listed is true. List iterators survive the removal of other entries, so a
    // connection can be taken out without a search.
    std::list<std::weak_ptr<Connection>>::iterator slot;
    // Lets the removal happen once, although eviction, close and the destructor may each ask for
    // it. Guarded by the table's mutex.
    bool listed = false;

  private:
    static constexpr std::size_t kReadSize = 64 * 1024;
    static constexpr std::size_t kHeaderReadSize = 4 * 1024;
    // The usual path is Idle, Header, Body for an upload, Busy while answering, then Idle again.
    // Closed is final, and handlers that still arrive in it must do nothing. The state also
    // decides what an expired deadline means.
    enum class State { Idle, Header, Body, Busy, Closed };

    const Limits& limits() const { return server_.limits_; }

    void newParser() { parser_.emplace(limits(), server_.service_.options().maxUploadBytes); }

    void awaitRequest() {
        newParser();
        state_ = State::Idle;
        idle.store(true);
        if (buffer_.size() > 0) { // a pipelined request already came
            // No read is started here, since the bytes are already in the buffer and the client
            // may send nothing more until it is answered. The header deadline starts now, as it
            // would with the first byte read.
            beginHeader();
            parse();
            return;
        }
        arm(Clock::now() + limits().keepAliveTimeout);
        readSome();
    }

    void beginHeader() {
        // The deadline is set once, at the first byte, and not renewed by later reads. A client
        // that sends its header one byte at a time therefore runs out of time all the same.
        state_ = State::Header;
        started_ = Clock::now();
        arm(started_ + limits().headerTimeout);
    }

    void readSome() {
        const std::size_t room = buffer_.max_size() - buffer_.size();
        if (room == 0) { // cannot happen before the parser's own header limit; be safe
            replyError(431, "The request headers are too large.", true);
            return;
        }
        // Headers come in small reads, so that a crowd of idle or slow connections holds
        // little; a body in large ones.
        const std::size_t want = state_ == State::Body ? kReadSize : kHeaderReadSize;
        socket_.async_read_some(
            buffer_.prepare(std::min(room, want)),
            [self = shared_from_this()](error_code ec, std::size_t n) { self->onRead(ec, n); });
    }

    void onRead(error_code ec, std::size_t n) {
        // Closing the socket completes the outstanding read with an error, so this handler can
        // still arrive after close.
        if (state_ == State::Closed)
            return;
        if (ec) {
            // The client ended its side: mid-body that is a short body, answered so.
            if (state_ == State::Body && (ec == asio::error::eof))
                replyError(400, "The request body ended before its Content-Length.", true);
            else
                close();
            return;
        }
        buffer_.commit(n);
        if (state_ == State::Idle)
            beginHeader();
        parse();
    }

    void parse() {
        while (state_ == State::Header || state_ == State::Body) {
            error_code ec;
            const std::size_t used = buffer_.size() ? parser_->put(buffer_.data(), ec) : 0;
            buffer_.consume(used);
            if (ec == http::error::need_more ||
                (!ec && used == 0 && !parser_->is_done() &&
                 !(state_ == State::Header && parser_->is_header_done()))) {
                readSome();
                return;
            }
            if (ec) {
                refuseParse(ec);
                return;
            }
            if (state_ == State::Header && parser_->is_header_done() && !headerDone())
                return;
            if (parser_->is_done()) {
                handle();
                return;
            }
            if (state_ == State::Body && buffer_.size() == 0) {
                if (continuePending_) {
                    sendContinue();
                    return;
                }
                readSome();
                return;
            }
        }
    }

    void refuseParse(error_code ec) {
        switch (parser_->refusal) {
        case Refusal::Method:
            return replyError(501, "The request method is not implemented.", true);
        case Refusal::Host:
            return replyError(400, "The request must carry exactly one Host header.", true);
        case Refusal::Framing:
            return replyError(400, "The Transfer-Encoding must end in chunked.", true);
        case Refusal::Coding:
            return replyError(501, "No transfer coding but chunked is implemented.", true);
        default:
            break;
        }
        if (ec == http::error::header_limit) {
            Refusal why = parser_->refusal;
            if (why == Refusal::None)
                // The header outgrew the parser's limit before it ended: within the request
                // line, or after it?
                why = parser_->sawRequestLine ? Refusal::HeaderSize : Refusal::RequestLine;
            if (why == Refusal::RequestLine)
                replyError(414, "The request line is too long.", true);
            else if (why == Refusal::HeaderFields)
                replyError(431, "The request has too many header fields.", true);
            else
                replyError(431, "The request headers are too large.", true);
        } else if (ec == http::error::body_limit) {
            replyTooLarge(true);
        } else if (ec == http::error::bad_content_length) {
            replyError(400, "The Content-Length is not a valid length.", true);
        } else {
            replyError(400, "The request is not valid HTTP.", true);
        }
    }

    bool uploadRoute() const {
        return parser_->method == "POST" && targetPath(parser_->target) == "/upload";
    }

    /// The header is complete: refuse a body that is not wanted or too large from it alone,
    /// and give the body its deadline. false when the request ended here.
    bool headerDone() {
        if (parser_->is_done())
            return true;
        const auto length = parser_->content_length();
        if (!uploadRoute()) {
            replyError(413, "Only uploads carry a body.", true);
            return false;
        }
        const std::size_t limit = server_.service_.options().maxUploadBytes;
        if (length && *length > limit) {
            replyTooLarge(true, *length);
            return false;
        }
        const std::uint64_t expected = length ? *length : limit;
        // Counted from here until the answer is made, so that no crowd of uploads holds more
        // than the budget, nor one address more than its share.
        if (expected > 0 &&
            !engine_.reserveBody(remote, static_cast<std::size_t>(expected), ticket_)) {
            replyError(503,
                       "The server is receiving too many recordings at once. Please try again "
                       "in a moment.",
                       true, 1);
            return false;
        }
        state_ = State::Body;
        idle.store(false);
        const auto allowance = std::chrono::milliseconds(
            expected * 1000 / std::max<std::size_t>(limits().minBodyRate, 1));
        arm(Clock::now() + limits().bodyTimeout + allowance);
        continuePending_ = parser_->expectContinue;
        return true;
    }

    void sendContinue() {
        continuePending_ = false;
        static const char text[] = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(socket_, asio::buffer(text, sizeof text - 1),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec)
                                  return self->close();
                              // The body deadline may have passed while this write was under way,
                              // and then the state has moved on and no read may start.
                              if (self->state_ == State::Body)
                                  self->readSome();
                          });
    }

    void handle() {
        state_ = State::Busy;
        idle.store(false);
        auto shared = std::make_shared<Exchange>();
        Exchange& x = *shared;
        x.ticket = std::move(ticket_);
        x.remote = remote;
        x.method = std::move(parser_->method);
        x.target = std::move(parser_->target);
        x.headers = std::move(parser_->headers);
        x.body = std::move(parser_->body);
        const bool keepAlive = parser_->keep_alive();
        if (!server_.needsDatabase(x)) {
            {
                const Database::NoWaiting onThisThread;
                server_.serve(x);
            }
            send(x.status, std::move(x.reply), !keepAlive, x.extraHeader, std::move(x.file));
            return;
        }
        // On a database thread, and back here for the answer: meanwhile this thread serves its
        // other connections. This one waits without a deadline of its own; the database's
        // time-outs and the queue's bound the wait.
        ++generation_;
        timer_.cancel();
        engine_.database.post([self = shared_from_this(), shared, keepAlive](bool late) {
            shared->late = late;
            self->server_.serve(*shared);
            shared->ticket.reset();
            std::string().swap(shared->body);
            asio::post(self->socket_.get_executor(), [self, shared, keepAlive] {
                if (self->state_ != State::Closed)
                    self->send(shared->status, std::move(shared->reply), !keepAlive,
                               shared->extraHeader, std::move(shared->file));
            });
        });
    }

    void replyTooLarge(bool close, std::uint64_t size = 0) {
        const std::size_t limit = server_.service_.options().maxUploadBytes;
        std::string body = ContentService::errorBody(
            6, size ? "The recording is too large (" + std::to_string(size / 1024) +
                          " KiB; at most " + std::to_string(limit / 1024) + " KiB)."
                    : "The recording is too large (at most " + std::to_string(limit / 1024) +
                          " KiB).");
        ticket_.reset();
        std::string().swap(parser_->body);
        server_.logAccess(remote, parser_->method, parser_->target, -1, 413, 6, body.size(), 0, {});
        send(413, std::move(body), close, nullptr);
    }

    void replyError(int status, const std::string& message, bool close, int code = 2) {
        // Whatever body was on its way is not wanted any more.
        ticket_.reset();
        if (parser_)
            std::string().swap(parser_->body);
        std::string body = ContentService::errorBody(code, message);
        server_.logAccess(remote, parser_ ? parser_->method : "-", parser_ ? parser_->target : "-",
                          -1, status, 0, body.size(), 0, {});
        send(status, std::move(body), close, nullptr);
    }

    void send(int status, std::string body, bool close, const char* extra,
              std::optional<ReplyFile::Span> file = std::nullopt) {
        state_ = State::Busy;
        idle.store(false);
        lastActive.store(ticks(Clock::now()));
        closeAfter_ = close;
        replyBody_ = std::move(body);
        replyFile_ = std::move(file);
        const std::size_t length = replyFile_ ? replyFile_->size : replyBody_.size();
        // Into the head's string kept from the last answer: no allocation, no printf.
        char digits[24];
        replyHead_.assign("HTTP/1.1 ");
        replyHead_.append(digits, std::to_chars(digits, digits + sizeof digits, status).ptr);
        replyHead_.append(" ").append(reason(status)).append("\r\nContent-Type: ");
        replyHead_.append(kReplyType).append("\r\nContent-Length: ");
        replyHead_.append(digits, std::to_chars(digits, digits + sizeof digits, length).ptr);
        replyHead_.append("\r\n");
        if (close)
            replyHead_.append("Connection: close\r\n");
        if (extra)
            replyHead_.append(extra).append("\r\n");
        replyHead_.append("\r\n");
        // A client that does not read its answer gets as long as a body of that size would.
        arm(Clock::now() + limits().bodyTimeout +
            std::chrono::milliseconds(length * 1000 /
                                      std::max<std::size_t>(limits().minBodyRate, 1)));
        if (replyFile_) {
            headSent_ = fileSent_ = 0;
            if (!nativeNonBlocking_) {
                error_code ec;
                socket_.native_non_blocking(true, ec);
                if (ec)
                    return this->close();
                nativeNonBlocking_ = true;
            }
            sendFromFile();
            return;
        }
        std::array<asio::const_buffer, 2> buffers{asio::buffer(replyHead_),
                                                  asio::buffer(replyBody_)};
        asio::async_write(
            socket_, buffers,
            [self = shared_from_this()](error_code ec, std::size_t) { self->onWritten(ec); });
    }

    /// The head from memory, then the body's pages handed from the kept file (no copy made
    /// here); as much as the socket takes each time it can take more.
    void sendFromFile() {
        const int fd = socket_.native_handle();
        for (;;) {
            ssize_t n;
            if (headSent_ < replyHead_.size()) {
                // MSG_MORE: the head goes out in one segment with the start of the body.
                n = ::send(fd, replyHead_.data() + headSent_, replyHead_.size() - headSent_,
                           MSG_NOSIGNAL | MSG_MORE);
                if (n >= 0) {
                    headSent_ += static_cast<std::size_t>(n);
                    continue;
                }
            } else if (fileSent_ < replyFile_->size) {
                off_t at = replyFile_->offset + static_cast<off_t>(fileSent_);
                n = ::sendfile(fd, replyFile_->file->fd(), &at, replyFile_->size - fileSent_);
                if (n > 0) {
                    fileSent_ += static_cast<std::size_t>(n);
                    continue;
                }
                if (n == 0) // the file ended before its span: never written so
                    return onWritten(asio::error::eof);
            } else {
                // As async_write completes: never inside this call, so that a run of
                // pipelined requests does not nest.
                asio::post(socket_.get_executor(),
                           [self = shared_from_this()] { self->onWritten({}); });
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return onWritten(error_code(errno, boost::system::system_category()));
            socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code ec) {
                if (self->state_ == State::Closed)
                    return;
                if (ec)
                    return self->onWritten(ec);
                self->sendFromFile();
            });
            return;
        }
    }

    void onWritten(error_code ec) {
        if (state_ == State::Closed)
            return;
        replyFile_.reset();
        if (ec || closeAfter_) {
            if (!ec) {
                // Let the answer reach the client before the connection goes.
                socket_.shutdown(tcp::socket::shutdown_send, ec);
                lingerThenClose();
                return;
            }
            close();
            return;
        }
        replyHead_.clear();
        replyBody_.clear();
        replyBody_.shrink_to_fit();
        // A waiting connection holds a header read's room anyway; only what a body grew goes.
        if (buffer_.size() == 0 && buffer_.capacity() > 2 * kHeaderReadSize)
            buffer_.shrink_to_fit();
        awaitRequest();
    }

    // After an answer that ends the connection, what the client still sends is read away for
    // half a second at most, so that closing does not reset the connection under the answer.
    void lingerThenClose() {
        // In the Busy state the deadline simply closes, which is what ends this phase if the
        // client keeps sending. The deadline is set once and not renewed by the reads.
        state_ = State::Busy;
        arm(Clock::now() + std::chrono::milliseconds(500));
        readAway();
    }
    void readAway() {
        buffer_.consume(buffer_.size());
        socket_.async_read_some(buffer_.prepare(kHeaderReadSize),
                                [self = shared_from_this()](error_code ec, std::size_t) {
                                    if (ec || self->state_ == State::Closed)
                                        return self->close();
                                    self->readAway();
                                });
    }

    void arm(Clock::time_point deadline) {
        timer_.expires_at(deadline);
        // Setting a new expiry cancels the old wait, but a handler already queued still arrives
        // without an error. That can happen when a deadline passes while serve occupies the
        // thread. Comparing generations makes such a late handler do nothing instead of closing a
        // healthy connection.
        timer_.async_wait([self = shared_from_this(), generation = ++generation_](error_code ec) {
            if (!ec && generation == self->generation_)
                self->onDeadline();
        });
    }

    void onDeadline() {
        switch (state_) {
        case State::Header:
            replyError(408, "The request headers did not arrive in time.", true);
            break;
        case State::Body:
            replyError(400, "The request body did not arrive in time for its Content-Length.",
                       true);
            break;
        default: // idle past the keep-alive time, or a client that stopped reading
            close();
        }
    }

    void close() {
        if (state_ == State::Closed)
            return;
        state_ = State::Closed;
        ticket_.reset();
        error_code ec;
        timer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        engine_.release(*this);
    }

    ContentServer& server_;
    Engine& engine_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    BodyTicket ticket_;
    State state_ = State::Idle;
    Clock::time_point started_;
    std::string replyHead_, replyBody_;
    std::optional<ReplyFile::Span> replyFile_; ///< the body instead, when it is in a file
    std::size_t headSent_ = 0, fileSent_ = 0;
    bool nativeNonBlocking_ = false; ///< set once, for the replies sent from a file
    bool closeAfter_ = false;
    bool continuePending_ = false;
    unsigned generation_ = 0;
};

bool ContentServer::Engine::admit(const std::shared_ptr<Connection>& c) {
    // Declared outside the locked block so that these references are dropped after the mutex is
    // free. The destructor of a Connection locks the same mutex, which is not recursive.
    std::vector<std::shared_ptr<Connection>> victims;
    {
        std::lock_guard lock(mutex);
        const Limits& l = server.limits_;
        // The count is looked up afresh in each round because takeOldestIdle may erase the entry
        // when it reaches zero. With a limit of 2 and two connections held, one of them idle, the
        // idle one goes, the count falls to 1 and the newcomer fits.
        while (perAddress[c->remote] >= std::max<std::size_t>(l.maxConnectionsPerAddress, 1)) {
            auto v = takeOldestIdle(&c->remote);
            if (!v)
                break;
            victims.push_back(std::move(v));
        }
        bool room = perAddress[c->remote] < std::max<std::size_t>(l.maxConnectionsPerAddress, 1);
        // The overall limit is tried only if the address itself has room, so that other clients do
        // not lose connections to a newcomer that is refused anyway.
        while (room && open.size() >= std::max<std::size_t>(l.maxConnections, 1)) {
            auto v = takeOldestIdle(nullptr);
            if (!v) {
                room = false;
                break;
            }
            victims.push_back(std::move(v));
        }
        if (room) {
            c->slot = open.insert(open.end(), c);
            c->listed = true;
            ++perAddress[c->remote];
        } else if (perAddress[c->remote] == 0) {
            // Looking the address up created an entry of zero. Removing it keeps refused addresses
            // from piling up in the map.
            perAddress.erase(c->remote);
        }
        for (auto& v : victims)
            v->evict();
        return room;
    }
}

std::shared_ptr<ContentServer::Connection>
ContentServer::Engine::takeOldestIdle(const std::string* address) {
    std::shared_ptr<Connection> best;
    std::int64_t bestSince = 0;
    // The list is in order of arrival, not of activity, so it is searched to the end for the
    // smallest lastActive. Entries whose connection is already being destroyed are passed over.
    for (auto& weak : open) {
        auto c = weak.lock();
        if (!c || (address && c->remote != *address))
            continue;
        const std::int64_t since = c->lastActive.load();
        if (c->idle.load() && (!best || since < bestSince)) {
            best = std::move(c);
            bestSince = since;
        }
    }
    if (best)
        detach(*best);
    return best;
}

void ContentServer::Engine::detach(Connection& c) {
    if (!c.listed)
        return;
    open.erase(c.slot);
    c.listed = false;
    auto it = perAddress.find(c.remote);
    if (it != perAddress.end() && --it->second == 0)
        perAddress.erase(it);
}

void ContentServer::Engine::release(Connection& c) {
    std::lock_guard lock(mutex);
    detach(c);
}

bool ContentServer::Engine::reserveBody(const std::string& address, std::size_t bytes,
                                        BodyTicket& ticket) {
    const Limits& l = server.limits_;
    {
        std::lock_guard lock(mutex);
        std::size_t& mine = bodyBytesPerAddress[address];
        if (bodyBytes + bytes > l.maxBodyBytes || mine + bytes > l.maxBodyBytesPerAddress) {
            if (mine == 0)
                bodyBytesPerAddress.erase(address);
            return false;
        }
        bodyBytes += bytes;
        mine += bytes;
    }
    // The engine outlives every connection and exchange, so the ticket may point at it.
    ticket = BodyTicket(
        [this, address](std::size_t n) {
            std::lock_guard lock(mutex);
            bodyBytes -= n;
            auto it = bodyBytesPerAddress.find(address);
            if (it != bodyBytesPerAddress.end() && (it->second -= n) == 0)
                bodyBytesPerAddress.erase(it);
        },
        bytes);
    return true;
}

void ContentServer::Engine::accept() {
    // Contexts take turns: with four of them new sockets go to 0, 1, 2, 3, 0 and so on. The new
    // socket belongs to this context, while the handler itself runs on the acceptor's.
    asio::io_context& home = *contexts[nextContext++ % contexts.size()];
    acceptor.async_accept(home, [this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors: wait for connections to close rather than spin.
            acceptPause.expires_after(std::chrono::milliseconds(50));
            acceptPause.async_wait([this](error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        auto c = std::make_shared<Connection>(server, *this, std::move(socket));
        // An admitted connection is listed before it starts, so its later release finds it in the
        // table.
        if (admit(c))
            c->start();
        else
            c->refuse();
        accept();
    });
}

void ContentServer::Engine::sweep() {
    // On the sweep's own thread, not on a database thread: a long sweep (a month of
    // subscribers that never came back) takes no thread from the requests.
    server.service_.sweep();
    // The timer is set after the service has finished, so two sweeps never overlap and the
    // interval counts from the end of one to the start of the next. A sweep occupies the first
    // context's thread while it runs.
    sweepTimer.expires_after(server.limits_.sweepInterval);
    sweepTimer.async_wait([this](error_code ec) {
        if (!ec)
            sweep();
    });
}

ContentServer::ContentServer(ContentService& service) : ContentServer(service, Limits()) {}

ContentServer::ContentServer(ContentService& service, Limits limits)
    : service_(service), limits_(limits),
      engine_(std::make_unique<Engine>(
          *this,
          limits.threads ? limits.threads : std::max(1u, std::thread::hardware_concurrency()))),
      log_(std::make_unique<AccessLog>()) {
    std::random_device device;
    tagKey_[0] = (static_cast<std::uint64_t>(device()) << 32) | device();
    tagKey_[1] = (static_cast<std::uint64_t>(device()) << 32) | device();
}

ContentServer::~ContentServer() {
    // This asks the contexts to stop but joins nothing. A run() on another thread must have
    // returned before the object is destroyed, because it uses the engine to its end.
    stop();
}

Result<void> ContentServer::bind(const std::string& host, int port) {
    if (port < 0 || port > 65535)
        return fail("the port " + std::to_string(port) + " is not between 0 and 65535");
    const std::string service = std::to_string(port);
    error_code ec;
    tcp::resolver resolver(engine_->ioc());
    const auto endpoints = resolver.resolve(host, service, tcp::resolver::passive, ec);
    if (ec)
        return fail("the address " + host + " cannot be used: " + ec.message());
    tcp::acceptor& acceptor = engine_->acceptor;
    std::string error;
    for (const auto& entry : endpoints) {
        error_code e;
        acceptor.open(entry.endpoint().protocol(), e);
        if (e)
            continue;
        // Only SO_REUSEADDR: SO_REUSEPORT would let a second server share a taken port.
        acceptor.set_option(tcp::acceptor::reuse_address(true), e);
        acceptor.bind(entry.endpoint(), e);
        if (!e)
            acceptor.listen(std::max(limits_.backlog, 1), e);
        if (!e) {
            port_ = acceptor.local_endpoint().port();
            bound_ = true;
            return {};
        }
        error = e == asio::error::address_in_use
                    ? "the port " + service + " on " + host +
                          " is already taken by another program; stop it or choose another port "
                          "with --port"
                    : "cannot listen on " + host + ":" + service + ": " + e.message();
        acceptor.close(e);
    }
    if (error.empty())
        error = "cannot listen on " + host + ":" + service;
    return fail(std::move(error));
}

void ContentServer::run() {
    if (!bound_ || stopRequested_)
        return;
    Engine& e = *engine_;
    e.running = true;
    // An accept outstanding per thread, so a burst of new connections is taken in parallel.
    for (std::size_t i = 0; i < e.contexts.size(); ++i)
        e.accept();
    e.database.start(limits_.databaseThreads, limits_.databaseQueueTimeout);
    asio::post(e.sweepContext, [&e] { e.sweep(); });
    std::vector<decltype(asio::make_work_guard(e.ioc()))> guards;
    for (auto& c : e.contexts)
        guards.push_back(asio::make_work_guard(*c));
    guards.push_back(asio::make_work_guard(e.sweepContext));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < e.contexts.size(); ++i)
        threads.emplace_back([c = e.contexts[i].get()] { c->run(); });
    threads.emplace_back([&e] { e.sweepContext.run(); });
    e.ioc().run();
    // A sweep under way ends after the batch it is deleting.
    service_.stopSweeping();
    e.sweepContext.stop();
    for (auto& t : threads)
        t.join();
    // A request still waiting for the database ends within its time-outs.
    e.database.stop();
    error_code ec;
    e.acceptor.close(ec);
    e.running = false;
    // Every access line is out before whatever the caller writes next.
    log_->flush(std::chrono::seconds(2));
}

void ContentServer::setAccessLogOutput(int fd, std::size_t bufferBytes) {
    log_ = std::make_unique<AccessLog>(fd, bufferBytes);
}

bool ContentServer::stop() {
    stopRequested_ = true;
    // Sticks until a context is restarted, so a stop before run() ends the run at once.
    for (auto& c : engine_->contexts)
        c->stop();
    engine_->sweepContext.stop();
    service_.stopSweeping();
    return true;
}

std::string ContentServer::clientOf(const Exchange& x) const {
    if (limits_.trustedProxies.empty())
        return x.remote;
    std::vector<std::string_view> forwarded;
    for (const auto& [name, value] : x.headers)
        if (name.size() == 15 && ::strncasecmp(name.c_str(), "X-Forwarded-For", 15) == 0)
            forwarded.push_back(value);
    return limits_.trustedProxies.clientAddress(x.remote, forwarded);
}

bool ContentServer::needsDatabase(Exchange& x) const {
    const std::string_view path = targetPath(x.target);
    if (path == "/upload")
        return x.method == "POST";
    if ((path != "/catalogue" && path != "/") || x.method != "GET")
        return false;
    x.params = parseQuery(targetQuery(x.target));
    return service_.needsDatabase(*x.params);
}

void ContentServer::serve(Exchange& x) {
    const auto start = std::chrono::steady_clock::now();
    const std::string path(targetPath(x.target));
    const std::string_view query = targetQuery(x.target);
    ContentService::Reply reply;
    bool served = false;
    try {
        if (x.late) {
            // Every database thread was taken for longer than a request may wait for one.
            reply.body = ContentService::errorBody(
                1, "The server is too busy to answer. Please try again later.");
            reply.errorCode = 1;
            served = true;
        } else if (path == "/catalogue" || path == "/") {
            if (x.method != "GET") {
                x.status = 405;
                x.extraHeader = "Allow: GET";
            } else {
                reply = service_.handle(x.params ? *x.params : parseQuery(query), clientOf(x));
                served = true;
            }
        } else if (path == "/upload") {
            if (x.method != "POST") {
                x.status = 405;
                x.extraHeader = "Allow: POST";
            } else {
                ContentService::Upload upload;
                for (const auto& [name, value] : x.headers) {
                    std::string lower = name;
                    for (char& c : lower)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    upload.headers.emplace(std::move(lower), value);
                }
                upload.bodySize = x.body.size();
                upload.body = std::move(x.body);
                reply = service_.upload(upload);
                served = true;
            }
        } else {
            x.status = 404;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quilloras-content-server: request failed: %s\n", e.what());
        reply.body = ContentService::errorBody(
            1, "The server could not complete the request. Please try again later.");
        reply.errorCode = 1;
        served = true;
    }
    if (served) {
        x.reply = std::move(reply.body);
        x.file = std::move(reply.file);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    logAccess(x.remote, x.method, path, reply.requestId, x.status, reply.errorCode,
              x.file ? x.file->size : x.reply.size(), ms, reply.subscriber);
}

std::string ContentServer::subscriberTag(const std::string& subscriber) const {
    if (subscriber.empty())
        return "-";
    // The hash's top 48 bits as 12 hex digits.
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::uint64_t hash = sipHash(tagKey_, subscriber);
    std::string tag(12, '0');
    for (int i = 0; i < 12; ++i)
        tag[static_cast<std::size_t>(i)] = kDigits[(hash >> (60 - 4 * i)) & 0xf];
    return tag;
}

bool ContentServer::setTagKey(const std::string& hex) {
    std::size_t begin = hex.find_first_not_of(" \t\r\n");
    std::size_t end = hex.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos || end + 1 - begin != 32)
        return false;
    const auto bytes = Hex::toBytes(std::string_view(hex).substr(begin, 32));
    if (!bytes)
        return false;
    // Read as two big-endian words, as the file is written.
    std::uint64_t key[2] = {0, 0};
    for (std::size_t i = 0; i < 16; ++i)
        key[i / 8] = (key[i / 8] << 8) | (*bytes)[i];
    tagKey_[0] = key[0];
    tagKey_[1] = key[1];
    return true;
}

void ContentServer::logAccess(const std::string& remote, const std::string& method,
                              const std::string& path, int requestId, int status, int errorCode,
                              std::size_t bytes, double millis,
                              const std::string& subscriber) const {
    if (!accessLog_)
        return;
    // The path only, never the query: it carries the subscriber id and what people typed.
    // Callers may hand over a whole target (a request refused before it was routed).
    // Formatted here without printf, handed to the log's writer thread: no lock, no system
    // call. The line never reaches its room (the texts are bounded); it is cut there if it did.
    char line[512];
    std::size_t n = 0;
    auto put = [&](std::string_view text) {
        const std::size_t take = std::min(text.size(), sizeof line - 1 - n);
        std::memcpy(line + n, text.data(), take);
        n += take;
    };
    auto printable = [&](std::string_view text, std::size_t max) {
        if (text.empty())
            return put("-");
        for (char c : text.substr(0, std::min(max, sizeof line - 1 - n)))
            line[n++] = static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e
                            ? '?'
                            : c;
    };
    auto number = [&](auto value, auto... format) {
        char digits[32];
        const auto r = std::to_chars(digits, digits + sizeof digits, value, format...);
        put(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
    };
    put(remote);
    put(" ");
    printable(method, kMaxMethod + 3);
    put(" ");
    printable(targetPath(path), 64);
    put(" request=");
    if (requestId >= 0)
        number(requestId);
    else
        put("-");
    put(" status=");
    number(status);
    put(" error=");
    number(errorCode);
    put(" bytes=");
    number(bytes);
    put(" time=");
    number(millis, std::chars_format::fixed, 2);
    put("ms sub=");
    put(subscriberTag(subscriber));
    log_->append(std::string_view(line, n));
}
