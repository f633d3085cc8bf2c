#include "UIImage.h"

#include "Log.h"
#include "PictureDecoder.h"
#include "Resources.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QThread>

#include <algorithm>
#include <mutex>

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
        loaded.image_.load(QString::fromStdString(path->string()));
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
            QImage big(QString::fromStdString(path->string()));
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
