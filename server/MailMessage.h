#pragma once

#include <string>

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

    /// The whole message with CRLF line ends. Every header value must already be free of line
    /// breaks; the display name is quoted.
    std::string compose() const;
};

namespace Mail {
std::string base64(const std::string& bytes);
/// A plain address local@domain.tld of printable ASCII, as a gift recipient of kind 0.
bool isEmailAddress(const std::string& text);
/// Digits with an optional leading '+', hyphens, blanks and dots between them; 3 to 20 digits.
bool isPhoneNumber(const std::string& text);
} // namespace Mail
