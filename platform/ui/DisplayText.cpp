#include "DisplayText.h"

#include <QStringDecoder>

namespace {

/// The explicit embeddings, overrides and isolates (LRE, RLE, PDF, LRO, RLO; LRI, RLI, FSI,
/// PDI). None is needed to show a text of any script in its own order; an override lets a
/// text show other than what it holds ("Free \u202Egnp.exe" as "Free exe.png").
bool isExplicitDirectionalFormat(char16_t c) {
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString displayText(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text = decoder.decode(view);
    if (decoder.hasError())
        return QString::fromLatin1(view); // Latin-1 holds no directional formats
    text.removeIf([](QChar c) { return isExplicitDirectionalFormat(c.unicode()); });
    return text;
}
