#include "UIImage.h"

#include "Log.h"
#include "PictureDecoder.h"
#include "Resources.h"

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QThread>

#include <mutex>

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
        loaded.load(QString::fromStdString(path->string()));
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
    return UIImage(PictureDecoder::decodeAndWait(encoded));
}
