/*
 * Saves a picture as a new file in the album folder, claiming a name by creating the file. The
 * extension is first turned into a writer format and a suffix, then numbered names are tried until
 * one can be created, and the picture is encoded into the open file. The overload for encoded
 * bytes decodes them and hands the result to the first.
 */
#include "PhotoAlbum.h"

#include "Directories.h"
#include "Log.h"

#include <QDateTime>
#include <QFile>
#include <QImageWriter>

#include <system_error>

namespace {

/// Qt's writer format for an extension; "png" for anything it cannot write.
std::pair<QByteArray, std::string> formatFor(std::string extension) {
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    // tolower() is undefined for negative values, which a plain char can hold, hence the cast.
    for (auto& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the format is renamed, not the suffix: ".JPEG" gives format "jpg", which the quality
    // setting tests for, and a file ending in ".jpeg".
    QByteArray format = QByteArray::fromStdString(extension == "jpeg" ? "jpg" : extension);
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return {"png", "png"};
    return {format, extension};
}

} // namespace

std::optional<std::filesystem::path> UIImageWriteToSavedPhotosAlbum(const UIImage& image,
                                                                    const std::string& extension) {
    if (image.isNull()) {
        QLOG_ERROR("photo album: the picture is empty, nothing written");
        return std::nullopt;
    }
    const auto [format, suffix] = formatFor(extension);
    const std::filesystem::path album = Directories::pictures();
    // The error code keeps this call from throwing; without a folder, opening the file fails and
    // is logged there.
    std::error_code ec;
    std::filesystem::create_directories(album, ec);

    const std::string stem =
        "Quilloras " + QDateTime::currentDateTime().toString("yyyy-MM-dd HH.mm.ss").toStdString();
    for (int n = 1; n < 10000; ++n) {
        const std::string name = stem + (n == 1 ? "" : " " + std::to_string(n)) + "." + suffix;
        const std::filesystem::path path = album / name;
        QFile file(QString::fromStdString(path.string()));
        // NewOnly fails when the name exists, so a file of the user's is never replaced, even
        // one made between our look and our write.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a taken name is worth another number; any other failure ends the search.
            if (file.exists())
                continue;
            QLOG_ERROR("photo album: cannot create %s: %s", path.c_str(),
                       file.errorString().toUtf8().constData());
            return std::nullopt;
        }
        QImageWriter writer(&file, format);
        if (format == "jpg")
            writer.setQuality(92);
        if (!writer.write(image.image())) {
            QLOG_ERROR("photo album: cannot write %s: %s", path.c_str(),
                       writer.errorString().toUtf8().constData());
            // This call created the file, so removing it cannot take away an earlier picture.
            file.close();
            file.remove();
            return std::nullopt;
        }
        file.close();
        return path;
    }
    QLOG_ERROR("photo album: no free file name in %s", album.c_str());
    return std::nullopt;
}

std::optional<std::filesystem::path>
UIImageWriteToSavedPhotosAlbum(std::span<const std::uint8_t> encoded,
                               const std::string& extension) {
    return UIImageWriteToSavedPhotosAlbum(UIImage::imageWithData(encoded), extension);
}
