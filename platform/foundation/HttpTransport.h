#pragma once

// The boundary between HttpClient and libcurl. libcurl brings a large tree of libraries (two
// TLS stacks, SSH, LDAP, SASL, IDN, HTTP/2, Kerberos...) whose loading would otherwise be paid
// before main by every launch. So the transfers live in a plugin, libquilloras-http.so, that
// HttpClient opens the first time a client performs a request, on the thread that performs it
// (see Plugins.h). It is built by this project with the same compiler, so C++ types cross the
// boundary; it calls nothing of the program but the run loop's virtual functions.

#include "HttpClient.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <string_view>

class RunLoop;

/// One client's transfers and the connections it keeps alive.
class HttpTransport {
  public:
    /// errorCode of a failure when no transport can be had (libcurl's CURLE_FAILED_INIT).
    static constexpr long kUnavailable = 2;

    virtual ~HttpTransport() = default;
    /// Performs the request, following its redirects, as HttpClient::perform describes. loop is
    /// the main run loop when the caller is its thread, else nullptr; stop, when given, ends the
    /// transfer once set (looked at when interrupt() wakes it).
    virtual HttpResult perform(const HttpRequest& request, const HttpSettings& settings,
                               RunLoop* loop, const std::atomic<bool>* stop) = 0;
    /// As HttpClient::abandon: from any thread, for good.
    virtual void abandon() = 0;
    /// As HttpClient::interrupt.
    virtual void interrupt() = 0;
};

/// What the HTTP plugin provides.
struct HttpPlugin {
    std::unique_ptr<HttpTransport> (*create)();
};

#define QUILLORAS_HTTP_ENTRY "quilloras_http_plugin_v1"
extern "C" const HttpPlugin* quilloras_http_plugin_v1();

namespace HttpNames {

inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

/// The header and parameter that carry the subscriber id.
inline bool isSecret(std::string_view name) {
    return equalIgnoringCase(name, "subscriberid");
}

} // namespace HttpNames
