/*
 * Appends fields to one growing string in call order; each call returns the writer, so a whole
 * reply can be chained.
 */
#include "ResponseWriter.h"

#include <charconv>

ResponseWriter& ResponseWriter::string(std::string_view text) {
    out_.append(text);
    out_.push_back('|');
    return *this;
}

ResponseWriter& ResponseWriter::integer(std::int64_t value) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of room.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return string(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

ResponseWriter& ResponseWriter::flag(bool value) { return string(value ? "1" : "0"); }

ResponseWriter& ResponseWriter::data(std::optional<std::string_view> bytes) {
    if (!bytes || bytes->empty())
        return integer(0);
    // "a|b" becomes "3|a|b|": the length lets the reader take the inner '|' as data.
    integer(static_cast<std::int64_t>(bytes->size()));
    return this->bytes(*bytes);
}

ResponseWriter& ResponseWriter::bytes(std::string_view raw) {
    out_.append(raw);
    out_.push_back('|');
    return *this;
}

ResponseWriter& ResponseWriter::raw(std::string_view raw) {
    out_.append(raw);
    return *this;
}
