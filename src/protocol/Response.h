#pragma once

#include "ResponseParser.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

    ResponseParser& parser() noexcept { return parser_; }
    const ResponseParser& parser() const noexcept { return parser_; }

  private:
    ResponseParser parser_;
    std::optional<std::string> errorMessage_;
    std::int32_t errorCode_ = 0;
};
