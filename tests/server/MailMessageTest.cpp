// Outbox messages: line ends and header lines, whatever the texts hold.
#include "MailMessage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

/// Whether every CR is followed by LF and every LF follows a CR.
bool onlyCrlf(const std::string& m) {
    for (std::size_t i = 0; i < m.size(); ++i) {
        // Catches a CR with no LF after it, including one that ends the message.
        if (m[i] == '\r' && (i + 1 >= m.size() || m[i + 1] != '\n'))
            return false;
        // Catches an LF with no CR before it. Both tests are needed: "\n\r" holds one of each and
        // is still wrong.
        if (m[i] == '\n' && (i == 0 || m[i - 1] != '\r'))
            return false;
    }
    return true;
}

/// The header lines (up to the first empty line), unfolded lines as they stand.
std::vector<std::string> headerLines(const std::string& m) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
        const auto end = m.find("\r\n", at);
        // An empty line shows as a CRLF right where the next line would start. In "A: 1\r\nB:
        // 2\r\n\r\n" the lines start at 0 and 6, and at 12 the CRLF found is at 12 itself. A last
        // piece without CRLF is left out.
        if (end == std::string::npos || end == at)
            return lines;
        lines.push_back(m.substr(at, end - at));
        at = end + 2;
    }
}

// A plain message with no attachment or extra header; tests change the fields they are about.
MailMessage message(const std::string& text) {
    MailMessage mail;
    mail.fromName = "Ann via Quilloras";
    mail.fromAddress = "gifts@quilloras.invalid";
    mail.to = "bob@example.com";
    mail.subject = "Bells";
    mail.text = text;
    return mail;
}

TEST(MailMessage, EveryLineBreakOfTheTextBecomesCrlf) {
    struct Case {
        const char* text;
        const char* body; // the text part as sent, 7bit
    } cases[] = {
        {"one\ntwo", "one\r\ntwo"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\rtwo", "one\r\ntwo"},
        {"one\r\rtwo", "one\r\n\r\ntwo"},
        {"one\n\rtwo", "one\r\n\r\ntwo"},
        {"\r", "\r\n"},
        {"end\r", "end\r\n"},
        {"a\r\n.\r\nMAIL FROM:<x@y>\rb", "a\r\n.\r\nMAIL FROM:<x@y>\r\nb"},
    };
    for (const Case& c : cases) {
        // PrintToString escapes CR and LF, so a failing case can be told from the others.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        const std::string m = message(c.text).compose();
        EXPECT_TRUE(onlyCrlf(m));
        // Tied to the end of the part's header and to the CRLF after the text, so a break too many
        // or too few at the start of the text fails too. CRLF counts as one break, but "\r\r" and
        // "\n\r" as two.
        EXPECT_NE(m.find("7bit\r\n\r\n" + std::string(c.body) + "\r\n"), std::string::npos) << m;
    }
    // Text outside ASCII goes in base64, from the same lines.
    const std::string m = message("été\rhiver").compose();
    EXPECT_TRUE(onlyCrlf(m));
    // The breaks must be converted before encoding: a lone CR hidden inside base64 would pass
    // onlyCrlf().
    EXPECT_NE(m.find(Mail::base64("été\r\nhiver")), std::string::npos) << m;
}

TEST(MailMessage, ALineBreakInAHeaderValueStartsNoHeader) {
    MailMessage mail = message("Hi");
    // The values between them try all three kinds of break: CRLF, a lone CR and a lone LF.
    mail.fromName = "Ann\r\nBcc: everyone@example.com";
    mail.subject = "Bells\rX-Injected: 1";
    mail.to = "bob@example.com>\nCc: <eve@example.com";
    mail.extraHeaderName = "X-Quilloras-Phone";
    mail.extraHeaderValue = "+1 555\r\n0100";
    mail.attachment = "RIFF";
    mail.attachmentName = "a\nb.wav";
    mail.attachmentType = "audio/wav";
    const std::string m = mail.compose();
    EXPECT_TRUE(onlyCrlf(m));
    for (const std::string& line : headerLines(m)) {
        SCOPED_TRACE(line);
        // Tests only how a line begins; the same words may remain inside a value.
        EXPECT_NE(line.rfind("Bcc:", 0), 0u);
        EXPECT_NE(line.rfind("Cc:", 0), 0u);
        EXPECT_NE(line.rfind("X-Injected:", 0), 0u);
    }
    EXPECT_NE(m.find("Subject: Bells X-Injected: 1\r\n"), std::string::npos) << m;
    // A CRLF becomes one space, not two.
    EXPECT_NE(m.find("X-Quilloras-Phone: +1 555 0100\r\n"), std::string::npos) << m;
    EXPECT_NE(m.find("filename=\"a b.wav\""), std::string::npos) << m;
}

} // namespace
