#include "UIImage.h"

#include "Files.h"
#include "Log.h"
#include "PictureDecoder.h"
#include "Resources.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>

namespace {

/// A shipped picture. PNG, JPEG and GIF are read by the decoder's own libraries: Qt's reader
/// would first load every image plugin it has (SVG with Qt Svg, GIF, ICO, JPEG), which the
/// launch would wait for. Any other format goes to Qt's reader.
QImage readShipped(const std::filesystem::path& path) {
    if (Result<std::string> bytes = Files::readAll(path)) {
        const std::span<const std::uint8_t> span(
            reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        if (PictureDecoder::formatOf(span) != PictureDecoder::Format::Unknown) {
            PictureDecoder::Result decoded = PictureDecoder::decode(span);
            if (!decoded.image.isNull())
                return std::move(decoded.image);
        }
    }
    return QImage(QString::fromStdString(path.string()));
}

} // namespace

UIImage UIImage::imageNamed(const std::string& name) {
    static std::mutex mutex;
    static QHash<QString, UIImage> cache;
    const QString key = QString::fromStdString(name);
    {
        std::lock_guard lock(mutex);
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    UIImage loaded;
    if (auto path = Resources::pathFor(name)) {
        loaded.image_ = readShipped(*path);
        if (loaded.image_.isNull())
            QLOG_ERROR("picture %s does not decode", name.c_str());
        else
            loaded.image_.setText("name", key); // tells which picture a button shows
    } else {
        QLOG_ERROR("picture %s is not shipped", name.c_str());
    }
    // Its drawing at twice the size, for screens at scale 2, beside it ("play@2x.png").
    if (!loaded.image_.isNull()) {
        std::string twice = name;
        const auto dot = twice.rfind('.');
        twice.insert(dot == std::string::npos ? twice.size() : dot, "@2x");
        if (auto path = Resources::pathFor(twice)) {
            QImage big = readShipped(*path);
            if (big.size() == loaded.image_.size() * 2) {
                big.setText("name", key);
                loaded.image2x_ = big;
            } else {
                QLOG_ERROR("picture %s is not twice the size of %s", twice.c_str(), name.c_str());
            }
        }
    }
    std::lock_guard lock(mutex);
    cache.insert(key, loaded);
    return loaded;
}

QPixmap UIImage::pixmapForScale(QSize size, qreal devicePixelRatio) const {
    if (image_.isNull() || size.isEmpty())
        return {};
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatio);
    QPixmap out = QPixmap::fromImage(
        imageForScale(ratio).scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    out.setDevicePixelRatio(ratio);
    return out;
}

UIImage UIImage::imageWithData(std::span<const std::uint8_t> encoded) {
    return UIImage(PictureDecoder::decodeAndWait(encoded));
}
