#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace service {

enum ErrorCode {
    kInternal = 1,
    kBadParameter = 2,
    kUnknownSubscriber = 3,
    kNotFound = 4,
    kRefused = 5,
    kBadUpload = 6,
    kLimited = 7,
};

/// A request that cannot be served as asked: its error code and the message the user reads.
/// ContentService turns it into an error envelope; it never leaves the service.
struct RequestError : std::runtime_error {
    RequestError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int code;
};

[[noreturn]] void fail(int code, const std::string& message);
/// A limit was met: what it is, and when to try again.
[[noreturn]] void failLimit(const std::string& limit, std::int64_t retrySeconds);
/// A request id this server does not serve, or does not announce in this configuration.
[[noreturn]] void failUnknownRequest(int requestId);

} // namespace service
