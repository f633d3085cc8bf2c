/*
 * Decodes the whole input one way and, on any error, rereads all of it the other way.
 */
#include "DisplayText.h"

#include <QStringDecoder>

QString displayText(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text = decoder.decode(view);
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(view);
}
