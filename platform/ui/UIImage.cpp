#include "UIImage.h"

#include "Log.h"
#include "Resources.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QString>
#include <QThread>

#include <mutex>

namespace {

/// The format the first bytes of a picture say it is in, or empty when they say nothing this
/// knows.
QByteArray formatFromSignature(const QByteArray& head) {
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.startsWith("BM"))
        return "bmp";
    return {};
}

/// Decodes what the device holds. A reader left to find the format itself first opens every
/// image plugin installed (each one asked whether it can read the bytes), even for a PNG the
/// toolkit reads without any plugin; told the format, it opens at most the plugin of that one.
/// Bytes that turn out not to be in that format are read again the plain way, so a picture
/// named or started unlike what it holds still decodes.
QImage decode(QIODevice& device, const QByteArray& format) {
    QImage image;
    if (!format.isEmpty()) {
        QImageReader told(&device, format);
        told.setAutoDetectImageFormat(false);
        image = told.read();
        if (!image.isNull())
            return image;
        device.seek(0);
    }
    QImageReader reader(&device);
    return reader.read();
}

} // namespace

UIImage UIImage::imageNamed(const std::string& name) {
    static std::mutex mutex;
    static QHash<QString, QImage> cache;
    const QString key = QString::fromStdString(name);
    {
        std::lock_guard lock(mutex);
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return UIImage(*it);
    }
    QImage loaded;
    if (auto path = Resources::pathFor(name)) {
        QFile file(QString::fromStdString(path->string()));
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray format = formatFromSignature(file.peek(8));
            if (format.isEmpty())
                format = QFileInfo(file.fileName()).suffix().toLower().toLatin1();
            loaded = decode(file, format);
        }
        if (loaded.isNull())
            QLOG_ERROR("picture %s does not decode", name.c_str());
        else
            loaded.setText("name", key); // tells which picture a button shows
    } else {
        QLOG_ERROR("picture %s is not shipped", name.c_str());
    }
    std::lock_guard lock(mutex);
    cache.insert(key, loaded);
    return UIImage(loaded);
}

UIImage UIImage::imageWithData(std::span<const std::uint8_t> encoded) {
    if (encoded.empty())
        return {};
    const QByteArray bytes = QByteArray::fromRawData(
        reinterpret_cast<const char*>(encoded.data()),
        static_cast<qsizetype>(std::min<std::size_t>(encoded.size(), INT32_MAX)));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return UIImage(decode(buffer, formatFromSignature(bytes.left(8))));
}
