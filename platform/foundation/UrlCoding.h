#pragma once

#include <string>
#include <string_view>

/// RFC 3986 unreserved: ASCII letters and digits, '-', '.', '_' and '~' (whatever the locale).
bool isUnreservedUrlByte(unsigned char c);

/// Percent-encodes every byte `keep` does not accept as %XX, upper-case; by default everything
/// but the unreserved characters, as a query value needs.
std::string percentEncode(std::string_view text, bool (*keep)(unsigned char) = isUnreservedUrlByte);

/// Reverses percentEncode: %XX (either case) is that byte; a '%' not followed by two hex
/// digits stays as it is. With plusIsSpace, '+' is a space, as in an HTML form's query.
std::string percentDecode(std::string_view text, bool plusIsSpace = false);
