#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Writes the reply stream that ResponseParser reads: every field followed by the separator
/// byte '|'. Used for test fixtures and by the reference content server.
class ResponseWriter {
public:
    /// A text field. The text must not contain '|' (the stream has no escapes).
    ResponseWriter& string(std::string_view text);
    /// An integer field in decimal.
    ResponseWriter& integer(std::int64_t value);
    /// A flag field: 1 or 0.
    ResponseWriter& flag(bool value);
    /// A data block: its length, then the raw bytes and one separator. An absent or empty
    /// block is written as the length 0 alone.
    ResponseWriter& data(std::optional<std::string_view> bytes);
    /// Counted bytes whose length was written as an earlier field: the raw bytes and one
    /// separator.
    ResponseWriter& bytes(std::string_view raw);
    /// Raw bytes with no separator, for malformed fixtures.
    ResponseWriter& raw(std::string_view raw);

    const std::string& str() const& { return out_; }
    std::string take() && { return std::move(out_); }

private:
    std::string out_;
};
