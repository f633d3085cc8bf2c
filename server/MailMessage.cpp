/*
 * Turns the fields of one message into finished mail text, and checks and normalises the strings
 * that go into such messages. compose() first reduces header values to single lines, then picks a
 * plain or a base64 form for the sender name, the subject and the body according to isAscii(), and
 * last joins headers and parts. It calls neither isEmailAddress() nor isPhoneNumber(), so checking
 * a recipient is left to its caller. No state is kept between calls.
 */
#include "MailMessage.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>
#include <random>

namespace Mail {

// GLib returns one unbroken string that g_free must release; it is cut here into lines of 76
// characters, 57 input bytes each. The last line also ends in CRLF, which compose() relies on to
// start a boundary on a fresh line. Empty input gives an empty string.
std::string base64(const std::string& bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
    const std::string_view all(encoded.get());
    std::string out;
    out.reserve(all.size() + all.size() / 76 * 2 + 2);
    for (std::size_t i = 0; i < all.size(); i += 76)
        out.append(all.substr(i, 76)).append("\r\n");
    return out;
}

bool isAscii(std::string_view text) {
    // The cast matters where char is signed: byte 0xC3 would be negative there and pass as below
    // 0x80. Empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string encodedWords(std::string_view utf8) {
    // At most 39 bytes a word keeps each line within 76 characters; a word never splits a
    // character.
    constexpr std::size_t kChunk = 39;
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t end = std::min(pos + kChunk, utf8.size());
        // Steps back while the next word would begin with a continuation byte: with two-byte
        // characters, 39 bytes shrink to 38. Stopping at pos + 1 keeps the outer loop advancing on
        // malformed input made only of such bytes.
        while (end < utf8.size() && end > pos + 1 &&
               (static_cast<unsigned char>(utf8[end]) & 0xc0) == 0x80)
            --end;
        std::string encoded = base64(std::string(utf8.substr(pos, end - pos)));
        // 39 bytes give 52 base64 characters, 64 with the markers, so a word has just the closing
        // CRLF to lose.
        encoded.erase(std::remove(encoded.begin(), encoded.end(), '\r'), encoded.end());
        encoded.erase(std::remove(encoded.begin(), encoded.end(), '\n'), encoded.end());
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + encoded + "?=";
        pos = end;
    }
    return out;
}

bool isEmailAddress(const std::string& text) {
    if (text.size() < 3 || text.size() > 254)
        return false;
    const auto at = text.find('@');
    if (at == std::string::npos || at == 0 || at != text.rfind('@') || at + 1 >= text.size())
        return false;
    const std::string local = text.substr(0, at), domain = text.substr(at + 1);
    // Angle brackets, blanks and quotes are refused, so an accepted address can stand between <
    // and > unescaped.
    for (unsigned char c : local)
        if (!(std::isalnum(c) ||
              std::string_view("!#$%&'*+-/=?^_`{}~.").find(static_cast<char>(c)) !=
                  std::string_view::npos))
            return false;
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
        return false;
    const auto dot = domain.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= domain.size())
        return false;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const auto c = static_cast<unsigned char>(domain[i]);
        if (!(std::isalnum(c) || c == '-' || c == '.'))
            return false;
        // Refuses an empty label or a hyphen just before a dot, as in "a..b" or "a-.b"; testing i
        // == 0 first keeps the look back inside the string.
        if (c == '.' && (i == 0 || domain[i - 1] == '.' || domain[i - 1] == '-'))
            return false;
    }
    return true;
}

// Separators count only after a digit and before the last character: "+49 30-12" passes with six
// digits, "12-" does not.
bool isPhoneNumber(const std::string& text) {
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c))
            ++digits;
        else if (c == '+' && i == 0)
            continue;
        else if ((c == '-' || c == ' ' || c == '.') && digits > 0 && i + 1 < text.size())
            continue;
        else
            return false;
    }
    return digits >= 3 && digits <= 20;
}

std::string crlfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CRLF pair is consumed as one break, so "a\r\n\nb" has two breaks, not three.
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Breaks at the start vanish, and none adds a space after an existing one: "Hi\r\n\r\nBcc: x"
// becomes "Hi Bcc: x".
std::string headerValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n')
            out.push_back(c);
        else if (!out.empty() && out.back() != ' ')
            out.push_back(' ');
    }
    return out;
}

} // namespace Mail

std::string MailMessage::compose() const {
    using Mail::headerValue;
    // The token serves both the boundary and the Message-ID, so each call makes a different
    // message; a resend must reuse the composed text to keep its ID.
    std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 20; ++i)
        token.push_back(hex[device() % 16]);
    const std::string boundary = "=_quilloras_" + token;

    char date[64];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);

    // A line break inside a header would end it and start another one of the sender's
    // choosing; every value is one line, whatever the caller left in it.
    const std::string fromName = headerValue(this->fromName);
    const std::string fromAddress = headerValue(this->fromAddress);
    const std::string subject = headerValue(this->subject);
    const std::string attachmentName = headerValue(this->attachmentName);
    const std::string attachmentType = headerValue(this->attachmentType);

    // A display name outside ASCII goes as encoded words, which cannot stand inside quotes.
    std::string sender;
    if (Mail::isAscii(fromName)) {
        sender = "\"";
        for (char c : fromName) {
            if (c == '"' || c == '\\')
                sender.push_back('\\');
            sender.push_back(c);
        }
        sender += "\" <" + fromAddress + ">";
    } else {
        sender = Mail::encodedWords(fromName) + "\r\n <" + fromAddress + ">";
    }
    // Without an '@', find() gives npos, npos + 1 wraps to 0 and the whole address is used.
    const auto domain = fromAddress.substr(fromAddress.find('@') + 1);

    std::string m;
    m += "From: " + sender + "\r\n";
    m += "To: <" + headerValue(to) + ">\r\n";
    m += "Subject: " + (Mail::isAscii(subject) ? subject : Mail::encodedWords(subject)) + "\r\n";
    m += std::string("Date: ") + date + "\r\n";
    m += "Message-ID: <" + token + "@" + domain + ">\r\n";
    if (!extraHeaderName.empty())
        m += headerValue(extraHeaderName) + ": " + headerValue(extraHeaderValue) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    // A lone CR or LF is no line end in a message (and a lone CR is how SMTP smuggling
    // starts): every kind of line break becomes CRLF.
    const std::string body = Mail::crlfLines(text);
    // ASCII text stays readable as it is; any other text is UTF-8 in base64, which every mail
    // path carries unchanged.
    const std::string textPart =
        Mail::isAscii(body) ? "Content-Type: text/plain; "
                              "charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
                                  body + "\r\n"
                            : "Content-Type: text/plain; "
                              "charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                  Mail::base64(body);
    // textPart opens with its own Content-Type header, so without an attachment it simply
    // continues the message's headers; otherwise the same text becomes the first part after a
    // boundary.
    if (attachment.empty()) {
        m += textPart;
        return m;
    }
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + textPart;
    m += "--" + boundary + "\r\nContent-Type: " + attachmentType + "; name=\"" + attachmentName +
         "\"\r\n";
    m += "Content-Disposition: attachment; filename=\"" + attachmentName + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n" + Mail::base64(attachment);
    m += "--" + boundary + "--\r\n";
    return m;
}
