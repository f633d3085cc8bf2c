/*
 * Checks an HTTP client against real servers on the loopback interface: the bytes it sends, how it
 * reads replies, and how transfers fail, stop or time out. A test sets up its routes, starts the
 * server, makes a client for the transport under test and compares the result. Routes run on
 * server threads, so what they record for the test passes through a mutex, a condition variable or
 * an atomic. Where header order, framing or dropped connections matter, servers working on raw
 * sockets stand in for httplib. Tests of the main loop first install a PlainRunLoop and replace it
 * at their end.
 */
#include "HttpClient.h"
#include "PlainRunLoop.h"

#include "LoopbackSocket.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

/// A real HTTP server on a free loopback port, serving on its own thread for one test.
class LoopbackServer {
  public:
    // Takes over any httplib server, so the TLS tests can pass an SSLServer together with "https".
    // The scheme affects url() only; the two must agree.
    explicit LoopbackServer(
        std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
        std::string scheme = "http")
        : owned_(std::move(server)), server_(*owned_), scheme_(std::move(scheme)) {}
    ~LoopbackServer() { stop(); }

    httplib::Server& server() { return server_; }

    // Binding comes before the thread starts, so the port is known once this returns, and the wait
    // at the end lets a test connect straight away. Routes are added before this call. A failed
    // ASSERT leaves just this function, not the test that called it.
    void start() {
        // Without it the reply's head and body wait on delayed ACKs, 40 ms per request.
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(1ms);
    }
    // May be called more than once: after the first join the thread is no longer joinable and the
    // call does nothing. The join waits for the listening thread to finish.
    void stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    std::string url(const std::string& path) const {
        return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    std::unique_ptr<httplib::Server> owned_;
    // Refers to the object held by owned_, which must therefore stay declared first: members are
    // initialised in order of declaration.
    httplib::Server& server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
};

/// Accepts one connection and keeps the raw bytes of the request, to see headers in the order
/// they were sent (httplib files them by name).
class RawRequestRecorder {
  public:
    // The thread starts in the body rather than in the initialiser list, because mutex_ and
    // request_ are declared after thread_ and must exist before serveOne() uses them. The port is
    // set by then too.
    RawRequestRecorder() {
        fd_ = listenOnLoopback(1, port_);
        thread_ = std::thread([this] { serveOne(); });
    }
    // Waits for serveOne(), which sits in accept() until someone connects, so a test that makes a
    // recorder must also send it a request.
    ~RawRequestRecorder() {
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
    /// The request as received; valid after the client's call returned.
    std::string request() {
        std::lock_guard lock(mutex_);
        return request_;
    }

  private:
    void serveOne() {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0)
            return;
        std::string raw;
        char buffer[4096];
        std::size_t expected = std::string::npos;
        // Reads until the whole request is in. The total is unknown until the blank line that ends
        // the head has come; from then on it is head, 4 bytes of separator and body. A head of 200
        // bytes announcing 70000 gives 70204.
        while (expected == std::string::npos || raw.size() < expected) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            raw.append(buffer, std::size_t(n));
            std::size_t headEnd = raw.find("\r\n\r\n");
            if (expected == std::string::npos && headEnd != std::string::npos) {
                std::size_t length = 0;
                std::size_t at = raw.find("Content-Length: ");
                // The position must lie within the head, so that the same words inside a body are
                // not taken for the header. 16 is the length of "Content-Length: "; with no such
                // header the body counts as empty.
                if (at != std::string::npos && at < headEnd)
                    length = std::stoul(raw.substr(at + 16));
                expected = headEnd + 4 + length;
            }
        }
        {
            // Stored before the reply is sent, so a client that has its reply can rely on
            // request() being complete.
            std::lock_guard lock(mutex_);
            request_ = raw;
        }
        // sizeof counts the terminating NUL, which is left off when sending; the announced length
        // of 2 covers "ok".
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::close(client);
    }

    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string request_;
};

/// A self-signed certificate for 127.0.0.1 that no trust store knows.
struct SelfSignedCertificate {
    // Both objects belong to this struct and are freed by its destructor. The tests declare it
    // before the server that uses them, so it is destroyed after that server.
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;

    SelfSignedCertificate() {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        // The field counts from zero, so 2 means X.509 version 3, the version that allows the
        // extensions added below.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from an hour ago to an hour ahead, so that "now" lies well inside the period.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        // Its own issuer, and a name a client checking the address accepts.
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        // The alternative name is what a client compares with the address in the URL. CA:TRUE lets
        // the certificate act as its own authority once a test names it as trusted.
        for (auto [id, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                 std::pair{NID_basic_constraints, "critical,CA:TRUE"}})
            if (X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &context, id, value)) {
                // X509_add_ext stores a copy, so the extension made here is still ours to free.
                X509_add_ext(certificate, e, -1);
                X509_EXTENSION_free(e);
            }
        X509_set_pubkey(certificate, key);
        // Signing comes last because the signature covers the names, dates, extensions and public
        // key set above; a later change would make it invalid.
        X509_sign(certificate, key, EVP_sha256());
    }
    ~SelfSignedCertificate() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

// Holds a NUL and bytes that are not text. The length is taken from the array, less its
// terminator, since a string made from the pointer alone would end at the NUL after "Hello|".
const char kBinaryBytes[] = "0|Hello|\0\x01\xff|end";
const std::string kBinaryBody(kBinaryBytes, sizeof kBinaryBytes - 1);

/// A route that holds every request until release(), counting those that came: for ending
/// transfers that are under way. Released at the end, so that the server stops at once.
class HeldRequests {
  public:
    /// Held by the server's route at path. Made before the server, so that it outlives the
    /// server's threads.
    void serve(LoopbackServer& server, const char* path) {
        // Counts the request and then sleeps until release(), or for 30 s at most, so that a
        // failing test still comes to an end. The wait gives up the mutex meanwhile, which lets
        // further requests arrive and be counted.
        server.server().Get(path, [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            ++arrived_;
            // One condition variable serves both directions: it wakes a test in waitFor() and, on
            // release, the held routes. Hence notify_all and a condition in each wait.
            changed_.notify_all();
            changed_.wait_for(lock, 30s, [&] { return released_; });
            res.set_content("late", "text/plain");
        });
    }
    /// Whether n requests have come within 10 s.
    bool waitFor(int n) {
        // The count runs over the whole life of the object, so a test that has already had one
        // request waits for the next with n = 2.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return arrived_ >= n; });
    }
    int arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    void release() {
        {
            // Set under the mutex, so that a route which has just found the flag false and is
            // about to sleep cannot miss the notification.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool released_ = false;
};

/// Every case below runs over both transports: the plain HTTP/1.1 exchange that carries
/// http:// to this machine, and libcurl, which carries everything else.
enum class Transport { Plain, Curl };

class HttpClientOverEachTransport : public ::testing::TestWithParam<Transport> {
  protected:
    // Settings that differ from the defaults only in the transport. GetParam() has a value only
    // inside a parameterised test; tests adjust further limits on the copy they get.
    static HttpSettings base() {
        HttpSettings settings;
        settings.plainHttp = GetParam() == Transport::Plain;
        return settings;
    }
};

} // namespace

TEST_P(HttpClientOverEachTransport, GetReturnsTheBodyByteForByte) {
    LoopbackServer server;
    server.server().Get("/stream", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kBinaryBody, "application/octet-stream");
    });
    server.start();

    HttpClient client(base());
    HttpResult result = client.get(server.url("/stream"));
    EXPECT_TRUE(result.transportOk) << result.errorDescription;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, kBinaryBody);
    EXPECT_TRUE(result.errorDescription.empty());
    EXPECT_EQ(result.errorCode, 0);
}

TEST_P(HttpClientOverEachTransport, PostSendsHeadersInOrderAndTheBodyUnchanged) {
    RawRequestRecorder recorder;
    HttpRequest request;
    request.method = "POST";
    request.url = recorder.url();
    request.headers = {
        {"subscriberid", "42"}, {"id", "test.qcp"}, {"file-name", "test.qcp"},    {"Seq", "1"},
        {"total-chunks", "1"},  {"themeid", "7"},   {"content-type", "audio/wav"}};
    // As 31 is odd, i * 31 takes all 256 byte values within every 256 bytes, NUL, CR and LF among
    // them. The size is far beyond one 4096-byte read of the recorder.
    std::string body(70000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 31);
    request.body = body;

    HttpClient client(base());
    HttpResult result = client.perform(request);
    ASSERT_TRUE(result.transportOk) << result.errorDescription;
    EXPECT_EQ(result.body, "ok");

    std::string raw = recorder.request();
    // rfind with position 0 can match at the very start only, so this tests for a prefix.
    EXPECT_EQ(raw.rfind("POST /upload HTTP/1.1\r\n", 0), 0u);
    std::size_t at = 0;
    for (const auto& [name, value] : request.headers) {
        // Each search starts where the header before was found, so a header sent out of order is
        // not found. Moving on by one character skips the CR that opened the match but keeps the
        // CR LF that closes that header, which the next pattern needs as its beginning.
        std::size_t found = raw.find("\r\n" + name + ": " + value + "\r\n", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + 1;
    }
    EXPECT_NE(raw.find("Content-Length: 70000\r\n"), std::string::npos);
    EXPECT_EQ(raw.find("Expect:"), std::string::npos); // no wait for 100 Continue
    // This is the type libcurl gives a POST by default; the content-type in the request must
    // replace it.
    EXPECT_EQ(raw.find("application/x-www-form-urlencoded"), std::string::npos);
    std::size_t headEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_TRUE(raw.substr(headEnd + 4) == body);
}

TEST_P(HttpClientOverEachTransport, ErrorStatusIsPassedThroughAsAReply) {
    LoopbackServer server;
    server.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("gone", "text/plain");
    });
    server.start();

    HttpResult result = HttpClient(base()).get(server.url("/missing"));
    EXPECT_TRUE(result.transportOk);
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "gone");
}

TEST_P(HttpClientOverEachTransport, TransportFailuresCarryADescription) {
    // A port without a listener, so connecting is refused at once. The name under .invalid belongs
    // to a domain reserved never to resolve. These two are Unreachable, while the strings that
    // give no http or https address are Other. One client goes through all the cases, so a failure
    // must not spoil the next request.
    const int port = unusedLoopbackPort();
    struct Case {
        const char* what;
        std::string url;
        HttpFailure failure;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(port) + "/", HttpFailure::Unreachable},
        {"unknown host", "http://no-such-host.invalid/", HttpFailure::Unreachable},
        {"not a URL", "not a url at all", HttpFailure::Other},
        {"other scheme", "file:///etc/passwd", HttpFailure::Other},
        {"empty", "", HttpFailure::Other},
    };
    HttpClient client(base());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpResult result = client.get(c.url);
        EXPECT_FALSE(result.transportOk);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.body.empty());
        EXPECT_FALSE(result.errorDescription.empty());
        EXPECT_NE(result.errorCode, 0);
        EXPECT_EQ(result.failure, c.failure);
    }
}

TEST(HttpClient, UntrustedCertificateIsRefused) {
    SelfSignedCertificate identity;
    LoopbackServer server(std::make_unique<httplib::SSLServer>(identity.certificate, identity.key),
                          "https");
    server.server().Get("/secret", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("should not arrive", "text/plain");
    });
    server.start();

    // A client with default settings, for which a certificate signed by itself has no known
    // authority behind it. The description has to name the certificate as the cause.
    HttpResult result = HttpClient().get(server.url("/secret"));
    EXPECT_FALSE(result.transportOk);
    EXPECT_TRUE(result.body.empty());
    EXPECT_NE(result.errorDescription.find("certificate"), std::string::npos)
        << result.errorDescription;
}

TEST(HttpClient, APrivateAuthorityIsTrustedForTheServersNamedOnly) {
    SelfSignedCertificate identity;
    LoopbackServer server(std::make_unique<httplib::SSLServer>(identity.certificate, identity.key),
                          "https");
    server.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("over TLS", "text/plain");
    });
    server.start();
    char name[] = "/tmp/quilloras-ca-XXXXXX";
    // Replaces the X's in name with a unique ending, which is why name is a writable array and not
    // a pointer to a literal.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    // The stream takes over the descriptor, so fclose() both closes it and flushes the certificate
    // to disk before a client reads the file.
    FILE* pem = ::fdopen(fd, "w");
    PEM_write_X509(pem, identity.certificate);
    std::fclose(pem);

    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> servers;
        bool trusted;
    };
    // The same host as the test server but port 1. A list with just this entry must not make the
    // test server trusted, so the port counts as well as the host; the path does not, since
    // "/catalogue" in the list covers a request for "/page".
    const std::string elsewhere = "https://127.0.0.1:1/catalogue";
    for (const Case& c : {Case{"its server", name, {elsewhere, server.url("/catalogue")}, true},
                          Case{"another server's", name, {elsewhere}, false},
                          Case{"none", "", {server.url("/")}, false}}) {
        SCOPED_TRACE(c.what);
        // Called on the class and not on one client, so each round sets it anew and makes a new
        // HttpClient.
        HttpClient::trustPrivateAuthority(c.file, c.servers);
        HttpResult result = HttpClient().get(server.url("/page"));
        EXPECT_EQ(result.transportOk, c.trusted) << result.errorDescription;
        EXPECT_EQ(result.body, c.trusted ? "over TLS" : "");
        EXPECT_EQ(result.failure, c.trusted ? HttpFailure::None : HttpFailure::Untrusted);
    }
    // Clears the setting, which would otherwise outlast this test and reach the clients of later
    // ones.
    HttpClient::trustPrivateAuthority("", {});
    ::unlink(name);
}

TEST_P(HttpClientOverEachTransport, UnsafeHeadersAreRefusedBeforeSending) {
    HttpClient client(base());
    for (auto header : std::vector<std::pair<std::string, std::string>>{
             {"themeid", "7\r\nX-Injected: 1"}, {"bad name", "x"}, {"", "x"}}) {
        HttpRequest request;
        // The message tells a refusal of the header from a failed connection. A line break inside
        // a value would end that header and begin another, a name may hold no space, and an empty
        // name is no header at all.
        request.url = "http://127.0.0.1:1/";
        request.headers = {header};
        HttpResult result = client.perform(request);
        EXPECT_FALSE(result.transportOk);
        EXPECT_NE(result.errorDescription.find("invalid HTTP header"), std::string::npos);
    }
}

TEST_P(HttpClientOverEachTransport, RedirectsAreFollowedButNotForeverNorToOtherSchemes) {
    LoopbackServer server;
    auto& s = server.server();
    s.Get("/old",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    s.Get("/new", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("arrived", "text/plain");
    });
    s.Get("/loop",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    s.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd");
    });
    // The address and "localhost" both have 9 characters and the port stays the same, so the
    // target is this very server under another host name. The route is given url() when a request
    // comes, after start() has set the port.
    s.Get("/away", [&](const httplib::Request&, httplib::Response& res) {
        std::string url = server.url("/new");
        res.set_redirect(url.replace(url.find("127.0.0.1"), 9, "localhost"));
    });
    server.start();

    HttpSettings settings = base();
    // "/loop" redirects to itself, so this limit is what ends it; "/old" needs a single hop and
    // stays within it.
    settings.maxRedirects = 3;
    HttpClient client(settings);

    HttpResult followed = client.get(server.url("/old"));
    EXPECT_TRUE(followed.transportOk);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");

    HttpResult loop = client.get(server.url("/loop"));
    EXPECT_FALSE(loop.transportOk);
    EXPECT_NE(loop.errorDescription.find("redirects"), std::string::npos) << loop.errorDescription;

    HttpResult elsewhere = client.get(server.url("/elsewhere"));
    EXPECT_FALSE(elsewhere.transportOk);
    EXPECT_FALSE(elsewhere.errorDescription.empty());

    // Kept within the request's origin: a hop on the same site is followed, one to another
    // host (the same server under another name) is not.
    settings.redirectsWithinOrigin = true;
    HttpClient home(settings);
    EXPECT_EQ(home.get(server.url("/old")).body, "arrived");
    const HttpResult away = home.get(server.url("/away"));
    EXPECT_FALSE(away.transportOk);
    // A hop that is not followed is reported as a failure, yet the status of the redirect itself
    // is kept.
    EXPECT_EQ(away.status, 302);
    EXPECT_TRUE(away.body.empty());
    EXPECT_EQ(away.errorDescription, "redirect to another server not followed");
}

// Each hop is decided here: how the method changes with the status, and that the subscriber
// id (header or parameter) goes only to the origin the request was made for.
TEST_P(HttpClientOverEachTransport, RedirectsChangeTheMethodByStatusAndKeepTheIdAtHome) {
    struct Seen {
        std::string method, body, header, query;
    };
    std::mutex mutex;
    Seen seen;
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
        // Runs on a server thread while the test reads seen on its own, hence the lock on both
        // sides. A missing header or parameter is stored as an empty string, which is what the
        // "/away" case expects.
        std::lock_guard lock(mutex);
        seen = {req.method, req.body, req.get_header_value("subscriberid"),
                req.has_param("subscriberid") ? req.get_param_value("subscriberid") : ""};
        res.set_content("here", "text/plain");
    };
    auto redirect = [](int code, std::string to) {
        // The returned route holds copies of the code and the target, so it stays valid after
        // redirect() has returned.
        return [code, to](const httplib::Request&, httplib::Response& res) {
            res.status = code;
            res.set_header("Location", to);
        };
    };
    LoopbackServer home, away;
    home.server().Post("/r302", redirect(302, "/arrive"));
    home.server().Post("/r303", redirect(303, "/arrive"));
    home.server().Post("/r307", redirect(307, "/arrive"));
    home.server().Post("/arrive", record);
    home.server().Get("/arrive", record);
    // The other server's port is known once it runs.
    home.server().Get("/away", [&](const httplib::Request& req, httplib::Response& res) {
        // Makes the redirecting route when the request comes and calls it at once, because away
        // has no port until it has started.
        redirect(302, away.url("/arrive?subscriberid=77&page=2"))(req, res);
    });
    away.server().Get("/arrive", record);
    home.start();
    away.start();

    HttpClient client(base());
    // 302 and 303 turn the POST into a GET without its body, while 307 repeats method and body.
    // The first three stay on one origin and keep the id header. "/away" leads to another port,
    // which is another origin: the header is dropped, and so is the id that the target itself
    // carries in its query.
    const struct {
        const char* path;
        const char* method;
        Seen expected;
    } cases[] = {
        {"/r302", "POST", {"GET", "", "77", ""}},
        {"/r303", "POST", {"GET", "", "77", ""}},
        {"/r307", "POST", {"POST", "body", "77", ""}},
        {"/away", "GET", {"GET", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest request;
        request.method = c.method;
        request.url = home.url(c.path);
        request.headers = {{"subscriberid", "77"}};
        if (request.method == "POST")
            request.body = "body";
        HttpResult result = client.perform(request);
        EXPECT_TRUE(result.transportOk) << result.errorDescription;
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen.method, c.expected.method);
        EXPECT_EQ(seen.body, c.expected.body);
        EXPECT_EQ(seen.header, c.expected.header);
        EXPECT_EQ(seen.query, c.expected.query);
    }
}

TEST_P(HttpClientOverEachTransport, SilentServerIsAbandonedAfterTheIdleTimeout) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    LoopbackServer server;
    server.server().Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        released.wait_for(lock, 10s, [&] { return release; });
        res.set_content("late", "text/plain");
    });
    server.start();

    HttpSettings settings = base();
    // The route would answer after 10 s, so ending in under 8 s shows that the client gave up by
    // itself and did not simply get the late reply.
    settings.idleTimeout = 1s;
    HttpClient client(settings);
    auto start = std::chrono::steady_clock::now();
    HttpResult result = client.get(server.url("/silent"));
    auto took = std::chrono::steady_clock::now() - start;
    {
        // Releases the route before anything is checked, so that stopping the server does not have
        // to wait out the 10 s.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();

    EXPECT_FALSE(result.transportOk);
    EXPECT_EQ(result.failure, HttpFailure::Silent);
    EXPECT_FALSE(result.errorDescription.empty());
    EXPECT_LT(took, 8s);
}

TEST_P(HttpClientOverEachTransport, AbandonEndsATransferUnderWayAndEveryLaterOne) {
    HeldRequests held;
    LoopbackServer server;
    held.serve(server, "/silent");
    server.start();

    HttpClient client(base()); // time-outs of a minute: only abandon() can end this soon
    HttpResult result;
    // get() blocks, so it runs on a thread of its own while the test ends it from outside. The
    // result is read only after the join.
    std::thread caller([&] { result = client.get(server.url("/silent")); });
    // Makes sure the request has reached the server, so that abandon() meets a transfer under way
    // and not one still to begin.
    ASSERT_TRUE(held.waitFor(1));
    client.abandon();
    caller.join();
    EXPECT_FALSE(result.transportOk);
    EXPECT_TRUE(result.body.empty());
    EXPECT_NE(result.errorDescription.find("abandoned"), std::string::npos)
        << result.errorDescription;

    const HttpResult later = client.get(server.url("/silent"));
    EXPECT_FALSE(later.transportOk);
    EXPECT_FALSE(later.errorDescription.empty());
    // Also a client ended before its first request, when it has no transfer machinery yet.
    HttpClient unused(base());
    unused.abandon();
    const HttpResult never = unused.get(server.url("/silent"));
    EXPECT_FALSE(never.transportOk);
    EXPECT_NE(never.errorDescription.find("ended"), std::string::npos) << never.errorDescription;
    // The one arrival is the first request; neither the later get() nor the unused client reached
    // the server.
    EXPECT_EQ(held.arrived(), 1) << "nothing is sent after abandon()";
    held.release();
}

// A user who stops waiting ends the transfer at once: on the loop's thread by giving up the
// loop's wait, elsewhere by the caller's stop flag. Neither touches the client's later requests.
TEST_P(HttpClientOverEachTransport, AGivenUpWaitOrAStopFlagEndsTheTransferAtOnce) {
    // The thread that installs the loop becomes the loop's thread, so the get() below runs on it
    // and waits through the loop.
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
    HeldRequests held;
    LoopbackServer server;
    held.serve(server, "/silent");
    server.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.start();

    HttpClient client(base()); // time-outs of a minute: only giving up can end these soon
    // On the loop's thread: the wait is given up from outside once the request is there.
    std::thread user([&] {
        if (!held.waitFor(1))
            return;
        // The transfer's first moments run on the loop's thread itself; then the loop waits.
        while (!RunLoop::main().isWaiting())
            std::this_thread::sleep_for(1ms);
        RunLoop::main().giveUpWaits();
    });
    const HttpResult onLoop = client.get(server.url("/silent"));
    user.join();
    EXPECT_FALSE(onLoop.transportOk);
    EXPECT_EQ(onLoop.failure, HttpFailure::Stopped);
    EXPECT_TRUE(onLoop.body.empty());

    // Off the loop: the caller's flag, then the client woken.
    std::atomic<bool> stop{false};
    HttpResult offLoop;
    std::thread caller([&] {
        offLoop = client.perform({"GET", server.url("/silent"), {}, {}}, &stop);
    });
    ASSERT_TRUE(held.waitFor(2));
    // The flag is set before the client is woken: a client woken first could find the flag still
    // false and go back to waiting.
    stop = true;
    client.interrupt();
    caller.join();
    EXPECT_EQ(offLoop.failure, HttpFailure::Stopped);

    // A flag set before the request sends nothing; the client itself goes on as before.
    const HttpResult never = client.perform({"GET", server.url("/silent"), {}, {}}, &stop);
    EXPECT_EQ(never.failure, HttpFailure::Stopped);
    const HttpResult later = client.get(server.url("/ok"));
    EXPECT_TRUE(later.transportOk) << later.errorDescription;
    EXPECT_EQ(later.body, "ok");
    // Two arrivals are the wait given up on the loop and the transfer stopped off it; the request
    // made with the flag already set adds none.
    EXPECT_EQ(held.arrived(), 2) << "a request was sent after its stop";
    held.release();
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
}

TEST_P(HttpClientOverEachTransport, BodiesOverTheLimitAreRefused) {
    LoopbackServer server;
    server.server().Get("/announced", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'x'), "application/octet-stream");
    });
    server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [](size_t offset, httplib::DataSink& sink) {
                                             // offset is the number of bytes sent so far. The
                                             // provider is called again and again, 500 bytes at a
                                             // time, until 5000 are out and done() ends the reply.
                                             if (offset >= 5000) {
                                                 sink.done();
                                                 return true;
                                             }
                                             std::string piece(500, 'y');
                                             return sink.write(piece.data(), piece.size());
                                         });
    });
    server.server().Get("/fits", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1000, 'z'), "application/octet-stream");
    });
    server.start();

    HttpSettings settings = base();
    settings.maxBodyBytes = 1000;
    HttpClient client(settings);
    // The first reply states its length of 5000 in the head. The chunked one states none, so the
    // limit can only be noticed as the data comes: the third piece would make it 1500 bytes.
    for (const char* path : {"/announced", "/chunked"}) {
        SCOPED_TRACE(path);
        HttpResult result = client.get(server.url(path));
        EXPECT_FALSE(result.transportOk);
        EXPECT_EQ(result.errorDescription, "reply larger than 1000 bytes");
        EXPECT_EQ(result.failure, HttpFailure::TooLarge);
        EXPECT_TRUE(result.body.empty());
    }
    // Exactly 1000 bytes are allowed, so the limit is inclusive. The client has just refused two
    // replies and must still work.
    HttpResult fits = client.get(server.url("/fits"));
    EXPECT_TRUE(fits.transportOk);
    EXPECT_EQ(fits.body.size(), 1000u);
}

TEST_P(HttpClientOverEachTransport, OneClientReusesItsConnection) {
    std::mutex mutex;
    std::set<int> ports;
    LoopbackServer server;
    server.server().Get("/ping", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // The client's own port identifies its connection. Three requests over one connection
        // leave a single entry; a new connection would normally add another.
        ports.insert(req.remote_port);
        res.set_content("pong", "text/plain");
    });
    server.start();

    HttpClient client(base());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.get(server.url("/ping")).body, "pong");
    std::lock_guard lock(mutex);
    EXPECT_EQ(ports.size(), 1u);
}

TEST_P(HttpClientOverEachTransport, OnTheMainLoopThreadTheLoopKeepsRunningDuringATransfer) {
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
    std::atomic<bool> taskRan{false};
    LoopbackServer server;
    // Runs on a server thread and holds the reply back until the client's loop has run the posted
    // task. If the transfer blocked the loop, the 5 s limit would end the wait and the body would
    // say so, instead of the test hanging.
    server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // Answer only once the client's loop has run a task posted meanwhile.
        RunLoop::main().post([&] { taskRan = true; });
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!taskRan && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        res.set_content(taskRan ? "after the task" : "loop was blocked", "text/plain");
    });
    server.start();

    ASSERT_TRUE(RunLoop::main().isLoopThread());
    HttpClient client(base());
    HttpResult result = client.get(server.url("/slow"));
    EXPECT_TRUE(result.transportOk) << result.errorDescription;
    EXPECT_EQ(result.body, "after the task");
    EXPECT_TRUE(taskRan);
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
}

// On the loop's thread a transfer starts in place and moves to a worker once it outlasts a
// frame. Either way it must end as it ends off the loop, failures included, and keep using the
// one connection.
TEST_P(HttpClientOverEachTransport, OnTheMainLoopThreadFastAndSlowTransfersEndAsOffTheLoop) {
    std::mutex mutex;
    std::set<int> ports;
    LoopbackServer server;
    server.server().Get(R"(/(fast|slow|missing))",
                        [&](const httplib::Request& req, httplib::Response& res) {
                            {
                                std::lock_guard lock(mutex);
                                ports.insert(req.remote_port);
                            }
                            if (req.matches[1] == "missing") {
                                res.status = 404;
                                return;
                            }
                            // Longer than a frame, so on the loop's thread this transfer outlasts
                            // its start in place and is handed to a worker.
                            if (req.matches[1] == "slow")
                                std::this_thread::sleep_for(60ms);
                            res.set_content(std::string(req.matches[1]) + " reply", "text/plain");
                        });
    server.start();
    const std::vector<std::string> urls{server.url("/fast"), server.url("/slow"),
                                        server.url("/missing"), server.url("/fast"),
                                        "http://127.0.0.1:1/refused"};

    HttpClient offLoopClient(base());
    std::vector<HttpResult> offLoop;
    // Runs off the loop to get the reference results; joining at once makes it one step after
    // another, so offLoop needs no lock.
    std::thread([&] {
        for (const std::string& url : urls)
            offLoop.push_back(offLoopClient.get(url));
    }).join();

    RunLoop::setMain(std::make_unique<PlainRunLoop>());
    ASSERT_TRUE(RunLoop::main().isLoopThread());
    {
        std::lock_guard lock(mutex);
        // Forgets the connection of the reference client, so that the check at the end counts only
        // that of the client on the loop.
        ports.clear();
    }
    HttpClient client(base());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(urls[i]);
        const HttpResult onLoop = client.get(urls[i]);
        EXPECT_EQ(onLoop.transportOk, offLoop[i].transportOk);
        EXPECT_EQ(onLoop.status, offLoop[i].status);
        EXPECT_EQ(onLoop.body, offLoop[i].body);
        EXPECT_EQ(onLoop.errorCode, offLoop[i].errorCode);
        // Only whether there is a description is compared, not its wording.
        EXPECT_EQ(onLoop.errorDescription.empty(), offLoop[i].errorDescription.empty());
    }
    // Guards the comparison itself: two clients failing alike would agree too, so one known
    // success and the refused connection are checked by value.
    EXPECT_EQ(offLoop[1].body, "slow reply");
    EXPECT_FALSE(offLoop[4].transportOk);
    std::lock_guard lock(mutex);
    // The four requests that reached the server, quick, slow and missing, used one connection; the
    // refused one went to another port.
    EXPECT_EQ(ports.size(), 1u);
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
}

// While the loop's thread waits for a slow transfer, a task the loop runs may make a request of
// its own with the same client: it must complete rather than wait on the first one.
TEST_P(HttpClientOverEachTransport, ARequestFromATaskRunWhileWaitingCompletes) {
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
    LoopbackServer server;
    std::atomic<bool> innerDone{false};
    server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // The slow reply depends on the inner request being finished. If that one waited for the
        // outer transfer, both would be stuck until the 5 s are over, and the body would then tell
        // of it.
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!innerDone && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        res.set_content(innerDone ? "after the inner one" : "inner one never came", "text/plain");
    });
    server.server().Get("/quick", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("quick", "text/plain");
    });
    server.start();

    HttpClient client(base());
    HttpResult inner;
    // Posted before the outer request, but it runs only when the loop does, which is while get()
    // below waits on this thread.
    RunLoop::main().post([&] {
        inner = client.get(server.url("/quick"));
        innerDone = true;
    });
    HttpResult outer = client.get(server.url("/slow"));
    EXPECT_EQ(inner.body, "quick");
    EXPECT_EQ(outer.body, "after the inner one");
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
}

TEST_P(HttpClientOverEachTransport, ConcurrentCallersShareOneClient) {
    LoopbackServer server;
    server.server().Get(R"(/echo/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.matches[1].str(), "text/plain");
    });
    server.start();

    HttpClient client(base());
    std::vector<std::thread> threads;
    std::atomic<int> correct{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // Every request has its own number, for example 304 for thread 3 and round 4, so a
                // reply handed to the wrong caller does not match. Four threads of five requests
                // make the 20 expected below.
                std::string n = std::to_string(t * 100 + i);
                if (client.get(server.url("/echo/" + n)).body == n)
                    ++correct;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(correct, 20);
}

namespace {

/// A server of raw bytes: every request read off a connection (head and Content-Length body)
/// is kept and answered with what the script gives for it, (connection, request) counted from
/// 0. Each connection has its thread.
class ScriptedServer {
  public:
    struct Reply {
        std::string bytes;
        /// Closes the connection after the bytes (at once, without a word, when they are empty).
        bool close = false;
    };
    using Script = std::function<Reply(int connection, int request)>;

    // The script is called on the connection threads without the mutex held, so one that changes
    // shared state needs its own protection.
    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        fd_ = listenOnLoopback(16, port_);
        acceptor_ = std::thread([this] { acceptAll(); });
    }
    // The order matters. Shutting the listening socket down makes accept() return, and once the
    // acceptor has been joined no more threads are added. The connections still open are then shut
    // down to wake threads sitting in recv(). The mutex is released before the joins, because each
    // thread takes it once more to remove its descriptor.
    ~ScriptedServer() {
        ::shutdown(fd_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& thread : threads_)
            thread.join();
        ::close(fd_);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int connections() {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

  private:
    void acceptAll() {
        for (;;) {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0)
                return;
            std::lock_guard lock(mutex_);
            open_.insert(client);
            // accepted_++ is evaluated here, on the acceptor's thread and under the mutex, so
            // connections are numbered in the order they were accepted. The new thread does not
            // wait for this lock until it has a request to store or ends.
            threads_.emplace_back([this, client, index = accepted_++] {
                serve(client, index);
                std::lock_guard done(mutex_);
                // Removed and closed under one lock, so the destructor cannot shut down a
                // descriptor number that has already been closed and perhaps given to another
                // socket.
                open_.erase(client);
                ::close(client);
            });
        }
    }
    // Handles the requests of one connection in turn. raw is kept between them, since a single
    // recv() may bring the end of one request together with the start of the next.
    void serve(int client, int connection) {
        std::string raw;
        char buffer[65536];
        for (int request = 0;; ++request) {
            std::size_t expected = std::string::npos;
            while (expected == std::string::npos || raw.size() < expected) {
                const std::size_t headEnd = raw.find("\r\n\r\n");
                if (expected == std::string::npos && headEnd != std::string::npos) {
                    std::size_t length = 0;
                    const std::size_t at = raw.find("Content-Length: ");
                    if (at != std::string::npos && at < headEnd)
                        length = std::stoul(raw.substr(at + 16));
                    expected = headEnd + 4 + length;
                    // Goes back to the loop's condition before reading again. The whole request
                    // may already be in raw, and another recv() would then wait for bytes that are
                    // not coming.
                    continue;
                }
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                raw.append(buffer, std::size_t(n));
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(raw.substr(0, expected));
            }
            // Removes just the request that was handled; what follows it stays as the start of the
            // next one.
            raw.erase(0, expected);
            const Reply reply = script_(connection, request);
            ::send(client, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
            // Without close the loop goes on with the same connection, which is how a script gets
            // a request number above 0.
            if (reply.close)
                return;
        }
    }

    Script script_;
    int fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::set<int> open_;
    int accepted_ = 0;
    std::vector<std::thread> threads_;
    std::vector<std::string> requests_;
};

/// Replies framed as servers frame them, and ones that end before they are whole: the server
/// closes the connection after each.
TEST_P(HttpClientOverEachTransport, RepliesAreReadAsTheyAreFramed) {
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        // A reply cut short in its body still reports the status already read, 200, although its
        // body is dropped. 0 means that no status line was read.
        long status;
        std::string body;
        HttpFailure failure;
    };
    const std::string big(3 << 20, 'b');
    // The close after each reply has a different meaning by framing: without a length it is the
    // regular end of the body, but before an announced length or a last chunk it is a break. Chunk
    // sizes are hexadecimal, so "10" promises 16 bytes where 5 come, and the chunks of 4 and 5
    // bytes join to "Wikipedia".
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 200, "hello",
         HttpFailure::None},
        {"empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, 200, "",
         HttpFailure::None},
        {"3 MiB",
         "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big,
         true, 200, big, HttpFailure::None},
        {"until close", "HTTP/1.0 200 OK\r\n\r\nuntil the end", true, 200, "until the end",
         HttpFailure::None},
        {"chunked, an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nWiki\r\n5\r\npedia\r\n"
         "0\r\nTrailer: v\r\n\r\n",
         true, 200, "Wikipedia", HttpFailure::None},
        {"continue first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", true,
         201, "ok", HttpFailure::None},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", true, 204, "", HttpFailure::None},
        {"cut in the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b", false, 200,
         "", HttpFailure::Broken},
        {"cut in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort",
         false, 200, "", HttpFailure::Broken},
        {"nothing", "", false, 0, "", HttpFailure::Broken},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, 0, "", HttpFailure::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server and a new client for each case, so none begins on a connection left over
        // from the one before.
        ScriptedServer server([&](int, int) { return ScriptedServer::Reply{c.reply, true}; });
        HttpClient client(base());
        const HttpResult result = client.get(server.url("/framed"));
        EXPECT_EQ(result.transportOk, c.ok) << result.errorDescription;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.failure, c.failure) << result.errorDescription;
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not 3 MiB of text.
        EXPECT_TRUE(result.body == c.body) << result.body.size() << " bytes";
        EXPECT_EQ(result.errorDescription.empty(), c.ok) << result.errorDescription;
    }
}

// A kept-alive connection the server has dropped meanwhile, found out only once the next
// request is sent on it: that request goes again on a new connection.
TEST_P(HttpClientOverEachTransport, ARequestOnAConnectionTheServerDroppedGoesAgain) {
    ScriptedServer server([](int connection, int request) {
        // The second request on the first connection is read and then met with a close and no
        // bytes. Sent again, it arrives as request 0 of connection 1 and gets "again".
        if (connection == 0 && request == 1)
            return ScriptedServer::Reply{"", true};
        const std::string body = connection == 0 ? "first" : "again";
        return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body};
    });
    HttpClient client(base());
    EXPECT_EQ(client.get(server.url("/a")).body, "first");
    const HttpResult second = client.get(server.url("/b"));
    EXPECT_TRUE(second.transportOk) << second.errorDescription;
    EXPECT_EQ(second.body, "again");
    // Two connections show that the second request did go out on the old one first and was
    // repeated once.
    EXPECT_EQ(server.connections(), 2);
}

// A body that trickles in over many frames, on the loop's thread: it moves to a worker part-way
// and arrives whole.
TEST_P(HttpClientOverEachTransport, ASlowBodyArrivesWholeOnTheLoopThread) {
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
    LoopbackServer server;
    server.server().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [](size_t offset, httplib::DataSink& sink) {
                                             if (offset >= 2000) {
                                                 sink.done();
                                                 return true;
                                             }
                                             std::this_thread::sleep_for(10ms);
                                             // Piece number offset / 200 picks the letter: at
                                             // offset 400 it is 'c'. Ten pieces, 10 ms apart, make
                                             // some 100 ms in all, and a lost, doubled or swapped
                                             // piece would change the text.
                                             const std::string piece(200, char('a' + offset / 200));
                                             return sink.write(piece.data(), piece.size());
                                         });
    });
    server.start();
    std::string expected;
    for (int i = 0; i < 10; ++i)
        expected += std::string(200, char('a' + i));
    HttpClient client(base());
    const HttpResult result = client.get(server.url("/trickle"));
    EXPECT_TRUE(result.transportOk) << result.errorDescription;
    EXPECT_EQ(result.body, expected);
    RunLoop::setMain(std::make_unique<PlainRunLoop>());
}

// A server that keeps sending, slowly, never finishing: the exchange's deadline ends it, though
// bytes keep arriving well within the idle time-out.
TEST_P(HttpClientOverEachTransport, ATrickleThatNeverEndsMeetsTheDeadline) {
    std::atomic<bool> over{false};
    LoopbackServer server;
    server.server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(20ms);
            // Returning false breaks the stream off, so the route ends soon after the test sets
            // over and does not hold up the stopping of the server.
            return !over && sink.write("x", 1);
        });
    });
    server.start();
    HttpSettings settings = base();
    // A byte comes about every 20 ms, so the connection never falls idle for long, and the limit
    // on the whole exchange is what must act. The description gives these 300 ms as 0.3 s.
    settings.deadline = 300ms;
    HttpClient client(settings);
    const HttpResult result = client.get(server.url("/endless"));
    over = true;
    EXPECT_FALSE(result.transportOk);
    // The head had arrived before the deadline, so its status is kept though the exchange failed.
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.failure, HttpFailure::Deadline) << result.errorDescription;
    EXPECT_EQ(result.errorDescription, "no complete reply within 0.3 s");
}

} // namespace

// The server sees the same bytes whichever transport sends the request.
TEST(HttpClient, BothTransportsSendTheSameBytes) {
    // One server takes the requests of both clients, so address and port, and with them the Host
    // header, are the same and the bytes can be compared directly.
    ScriptedServer server([](int, int) {
        return ScriptedServer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
    });
    std::vector<HttpRequest> requests;
    requests.push_back({"GET",
                        server.url("/submit?a=1&subscriberid=9#part"),
                        {{"subscriberid", "9"}, {"empty", ""}, {"themeid", "7"}},
                        {}});
    requests.push_back({"POST",
                        server.url("/upload"),
                        {{"subscriberid", "9"}, {"content-type", "audio/wav"}},
                        std::string(70000, 'w')});
    requests.push_back({"POST", server.url("/form"), {}, {}});
    requests.push_back({"HEAD", server.url(""), {}, {}});
    requests.push_back({"PUT", server.url("/put"), {{"Accept", "text/plain"}}, "body"});
    requests.push_back({"GET", server.url("/with-body"), {}, "body"});
    // Indexed by plain: sent[1] holds what the plain transport sent, sent[0] what libcurl sent.
    std::vector<std::string> sent[2];
    for (bool plain : {true, false}) {
        HttpSettings settings;
        settings.plainHttp = plain;
        HttpClient client(settings);
        // The server keeps the requests of both rounds in one list; those from this index on
        // belong to the current client.
        const std::size_t before = server.requests().size();
        for (const HttpRequest& request : requests)
            EXPECT_TRUE(client.perform(request).transportOk) << request.url;
        const auto all = server.requests();
        sent[plain].assign(all.begin() + static_cast<long>(before), all.end());
    }
    ASSERT_EQ(sent[0].size(), requests.size());
    ASSERT_EQ(sent[1].size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].method + " " + requests[i].url);
        // The first 4096 bytes are compared with EXPECT_EQ, which prints a readable difference.
        // The full comparison after it says only whether the rest agrees, so 70000 bytes of body
        // are not printed.
        EXPECT_EQ(sent[1][i].substr(0, 4096), sent[0][i].substr(0, 4096));
        EXPECT_TRUE(sent[1][i] == sent[0][i]);
    }
}

// Runs every TEST_P above once per transport; without it they would not run at all. The prefix is
// left empty and the last argument names the variants, so test names end in "/Plain" or "/Curl".
INSTANTIATE_TEST_SUITE_P(, HttpClientOverEachTransport,
                         ::testing::Values(Transport::Plain, Transport::Curl),
                         [](const auto& info) {
                             return info.param == Transport::Plain ? "Plain" : "Curl";
                         });
