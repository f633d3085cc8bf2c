#include "ClientTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace ClientTexts {

namespace {

// The English texts exactly as the model writes them; %1, %2 stand for the parts it fills in.
const char* const kTemplates[] = {
    QT_TRANSLATE_NOOP("ClientTexts", "Stopped waiting for the server."),
    //: %1 is the server's host and port, e.g. 127.0.0.1:8642.
    QT_TRANSLATE_NOOP("ClientTexts", "No server answers at %1."),
    //: %1 is the server's host and port; %2 is the TLS library's own reason, in English.
    QT_TRANSLATE_NOOP("ClientTexts", "The server's certificate could not be verified, so nothing "
                                     "was sent to %1 (%2)."),
    //: %1 is the server's host and port.
    QT_TRANSLATE_NOOP("ClientTexts",
                      "The connection to %1 ended before the server's reply was complete."),
    //: %1 is a time such as "10 seconds".
    QT_TRANSLATE_NOOP("ClientTexts", "The server did not answer for %1."),
    //: %1 is a time such as "30 seconds".
    QT_TRANSLATE_NOOP("ClientTexts", "The server did not send its whole reply within %1."),
    //: %1 is a number of mebibytes.
    QT_TRANSLATE_NOOP("ClientTexts", "The server's reply was larger than %1 MiB."),
    QT_TRANSLATE_NOOP("ClientTexts", "The transfer failed."),
    //: %1 is an HTTP status code, e.g. 500.
    QT_TRANSLATE_NOOP("ClientTexts", "The server failed on the request (HTTP %1)."),
    //: %1 is an HTTP status code, e.g. 404.
    QT_TRANSLATE_NOOP("ClientTexts", "The server refused the request (HTTP %1)."),
    //: %1 is an HTTP status code, e.g. 302.
    QT_TRANSLATE_NOOP("ClientTexts", "The server sent the request elsewhere (HTTP %1)."),
    //: %1 is an HTTP status code, e.g. 204.
    QT_TRANSLATE_NOOP("ClientTexts", "The server's answer was not a reply (HTTP %1)."),
    //: %1 is an HTTP status code or 0.
    QT_TRANSLATE_NOOP("ClientTexts", "Couldn't connect to server, status %1"),
    //: A time inside another message: "did not answer for 1 second".
    QT_TRANSLATE_NOOP("ClientTexts", "1 second"),
    //: A time inside another message: "did not answer for %1 seconds".
    QT_TRANSLATE_NOOP("ClientTexts", "%1 seconds"),
    QT_TRANSLATE_NOOP("ClientTexts", "An address cannot hold the character \"|\"."),
    QT_TRANSLATE_NOOP("ClientTexts",
                      "An address cannot hold a line break or another control character."),
    //: %1 is a number of bytes.
    QT_TRANSLATE_NOOP("ClientTexts", "An address can be at most %1 bytes long."),
    QT_TRANSLATE_NOOP("ClientTexts", "The server keeps no pictures among favourites."),
    QT_TRANSLATE_NOOP("ClientTexts", "The server does not search its catalogue."),
    QT_TRANSLATE_NOOP("ClientTexts", "The server does not keep favourites."),
    QT_TRANSLATE_NOOP("ClientTexts", "The server does not take tones made from your files."),
    QT_TRANSLATE_NOOP("ClientTexts", "The server sent an unusable subscriber id"),
    QT_TRANSLATE_NOOP("ClientTexts", "The selection lies outside the sound."),
    QT_TRANSLATE_NOOP("ClientTexts", "The selection is empty: its end must come after its start."),
    //: %1 and %2 are numbers of seconds with one decimal, e.g. 30.0 and 31.5.
    QT_TRANSLATE_NOOP("ClientTexts",
                      "A tone is at most %1 seconds long; this selection is %2 seconds."),
    QT_TRANSLATE_NOOP("ClientTexts", "The selection holds no sound."),
    QT_TRANSLATE_NOOP("ClientTexts",
                      "The selection could not be brought to the tone's sample rate."),
};

struct Pattern {
    const char* source;
    QRegularExpression match;
};

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> all = [] {
        static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
        std::vector<Pattern> out;
        for (const char* source : kTemplates) {
            const QString text = QString::fromUtf8(source);
            QString expression = QStringLiteral("\\A");
            qsizetype from = 0;
            for (auto it = placeholder.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                expression += QRegularExpression::escape(text.mid(from, m.capturedStart() - from));
                expression += QStringLiteral("(.+)");
                from = m.capturedEnd();
            }
            expression += QRegularExpression::escape(text.mid(from)) + QStringLiteral("\\z");
            out.push_back(
                {source,
                 QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption)});
        }
        return out;
    }();
    return all;
}

QString translatedText(const QString& text, int depth) {
    for (const Pattern& p : patterns()) {
        const QRegularExpressionMatch m = p.match.match(text);
        if (!m.hasMatch())
            continue;
        const QString out = QCoreApplication::translate("ClientTexts", p.source);
        // A part may itself be one of the texts ("10 seconds"); anything else stays as written.
        QStringList parts;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            parts << (depth > 0 ? m.captured(i) : translatedText(m.captured(i), depth + 1));
        // All parts at once, so that a "%1" inside a part is never taken for a placeholder.
        switch (parts.size()) {
        case 0:
            return out;
        case 1:
            return out.arg(parts[0]);
        default:
            return out.arg(parts[0], parts[1]);
        }
    }
    return text;
}

} // namespace

std::string translated(const std::string& text) {
    if (text.empty())
        return text;
    return translatedText(QString::fromStdString(text), 0).toStdString();
}

} // namespace ClientTexts
