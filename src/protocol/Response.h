#pragma once

#include "ResponseParser.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// Why a reply is one the client made up: the exchange ended before a reply of the server's own
/// came.
enum class ExchangeFailure {
    None,        ///< the server's own reply (an error reply of its own included)
    NoAnswer,    ///< no server reached, or the connection broke before the reply
    TimedOut,    ///< the server fell silent, or its reply was not complete in time
    ServerError, ///< the server failed on the request: an HTTP status of 500 or more
    Refused,     ///< any other status but 200: sent again, the request is refused again
    Failed,      ///< anything else (a reply too large, a bad address, TLS)
    GivenUp,     ///< the user stopped waiting (the loading sheet's Cancel, Escape, quitting)
};

/// Base of every reply. Reads the envelope every reply starts with (an error code, then the
/// error message when the code is not 0) and hands the rest of the stream to parseCustom of
/// the reply class. Failures of the server and of the transport both arrive here as a reply
/// whose hasError is set.
class Response {
  public:
    /// Holds the reply bytes in the reply's own reader; reads nothing yet.
    explicit Response(std::string data);
    explicit Response(std::shared_ptr<const std::string> data);
    virtual ~Response() = default;

    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    /// Reads the envelope and, on success only, the body. Call once, right after construction.
    Response& parse();

    /// Reads the body; every reply class overrides it. This one reads nothing and logs.
    virtual void parseCustom();

    /// The class's name, for diagnostics and the reply inspector.
    virtual const char* className() const { return "Response"; }
    /// Diagnostic text of the reply.
    virtual std::string diagnosticText() const;

    bool hasError() const noexcept { return errorCode_ != 0; }
    std::int32_t errorCode() const noexcept { return errorCode_; }
    /// Present exactly when the code is not 0 (an error without a message field gives "").
    const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }

    /// None for the server's own replies; for a made-up one, why it was made.
    ExchangeFailure exchangeFailure() const noexcept { return exchangeFailure_; }
    void setExchangeFailure(ExchangeFailure failure) noexcept { exchangeFailure_ = failure; }
    /// The user stopped waiting for this reply: nothing is shown for it, and the screen stays
    /// as it was before the exchange.
    bool wasGivenUp() const noexcept { return exchangeFailure_ == ExchangeFailure::GivenUp; }
    /// Whether sending the same request again can bring another answer: after no answer, a
    /// time-out or a server's failure status, not after a refusal or an error reply of the
    /// server's own.
    bool canTryAgain() const noexcept {
        return exchangeFailure_ == ExchangeFailure::NoAnswer ||
               exchangeFailure_ == ExchangeFailure::TimedOut ||
               exchangeFailure_ == ExchangeFailure::ServerError;
    }

    ResponseParser& parser() noexcept { return parser_; }
    const ResponseParser& parser() const noexcept { return parser_; }

  private:
    ResponseParser parser_;
    std::optional<std::string> errorMessage_;
    std::int32_t errorCode_ = 0;
    ExchangeFailure exchangeFailure_ = ExchangeFailure::None;
};
