#pragma once

#include <string>
#include <string_view>

/// One outgoing message in RFC 5322 form with a MIME attachment, as the gift outbox holds it.
struct MailMessage {
    std::string fromName;    ///< display name of the sender, as the user typed it
    std::string fromAddress; ///< the server's sending address
    std::string to;          ///< recipient address
    std::string subject;
    std::string text; ///< plain text body
    std::string attachmentName;
    std::string attachmentType;
    std::string attachment; ///< raw bytes; no attachment part when empty
    std::string extraHeaderName, extraHeaderValue;

    /// The whole message with CRLF line ends and no other CR or LF: a line break in the text
    /// (CRLF, a lone CR or a lone LF) becomes CRLF, one in a header value a space. Texts are
    /// UTF-8: the display name and subject go as RFC 2047 encoded words when
    /// they are not ASCII, the body as UTF-8 in base64.
    std::string compose() const;
};

namespace Mail {
/// Base64 in lines of 76 characters, each ended by CRLF.
std::string base64(const std::string& bytes);
bool isAscii(std::string_view text);
/// RFC 2047 encoded words ("=?UTF-8?B?...?=") of a UTF-8 text, folded onto lines of at most 76
/// characters.
std::string encodedWords(std::string_view utf8);
/// A plain address local@domain.tld of printable ASCII, as a gift recipient of kind 0.
bool isEmailAddress(const std::string& text);
/// Digits with an optional leading '+', hyphens, blanks and dots between them; 3 to 20 digits.
bool isPhoneNumber(const std::string& text);
/// The text with every line break (CRLF, a lone CR, a lone LF) written as CRLF.
std::string crlfLines(std::string_view text);
/// The text as one header line: each run of CR and LF becomes a single space.
std::string headerValue(std::string_view text);
} // namespace Mail
