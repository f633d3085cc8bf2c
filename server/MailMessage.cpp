#include "MailMessage.h"

#include <cctype>
#include <ctime>
#include <random>

namespace Mail {

std::string base64(const std::string& bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() * 4 / 3 + bytes.size() / 57 * 2 + 8);
    std::size_t line = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        const auto b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0u;
        out.push_back(table[b0 >> 2]);
        out.push_back(table[((b0 & 3) << 4) | (b1 >> 4)]);
        out.push_back(i + 1 < bytes.size() ? table[((b1 & 15) << 2) | (b2 >> 6)] : '=');
        out.push_back(i + 2 < bytes.size() ? table[b2 & 63] : '=');
        if ((line += 4) >= 76) {
            out += "\r\n";
            line = 0;
        }
    }
    if (line)
        out += "\r\n";
    return out;
}

bool isEmailAddress(const std::string& text) {
    if (text.size() < 3 || text.size() > 254)
        return false;
    const auto at = text.find('@');
    if (at == std::string::npos || at == 0 || at != text.rfind('@') || at + 1 >= text.size())
        return false;
    const std::string local = text.substr(0, at), domain = text.substr(at + 1);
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
        if (c == '.' && (i == 0 || domain[i - 1] == '.' || domain[i - 1] == '-'))
            return false;
    }
    return true;
}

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

} // namespace Mail

std::string MailMessage::compose() const {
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

    std::string quoted;
    for (char c : fromName) {
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    const auto domain = fromAddress.substr(fromAddress.find('@') + 1);

    std::string m;
    m += "From: \"" + quoted + "\" <" + fromAddress + ">\r\n";
    m += "To: <" + to + ">\r\n";
    m += "Subject: " + subject + "\r\n";
    m += std::string("Date: ") + date + "\r\n";
    m += "Message-ID: <" + token + "@" + domain + ">\r\n";
    if (!extraHeaderName.empty())
        m += extraHeaderName + ": " + extraHeaderValue + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    std::string body;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            body += "\r\n";
        else
            body.push_back(text[i]);
    }
    if (attachment.empty()) {
        m += "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
        return m;
    }
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
    m += "--" + boundary + "\r\nContent-Type: " + attachmentType + "; name=\"" + attachmentName +
         "\"\r\n";
    m += "Content-Disposition: attachment; filename=\"" + attachmentName + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n" + Mail::base64(attachment);
    m += "--" + boundary + "--\r\n";
    return m;
}
