#pragma once

#include <QImage>
#include <QPixmap>
#include <QSizeF>

#include <cstdint>
#include <span>
#include <string>

/// A decoded picture. Empty (isNull) when the bytes did not decode or the resource is not
/// shipped. Cheap to copy: QImage shares its pixels.
class UIImage {
  public:
    UIImage() = default;
    explicit UIImage(QImage image) : image_(std::move(image)) {}

    /// A shipped picture by file name ("arrow.png"). Each name is loaded once and kept.
    static UIImage imageNamed(const std::string& name);
    /// Decodes a picture from outside the app (PNG, JPEG or GIF, within PictureDecoder's
    /// limits) on a decoder thread while the caller waits in the main run loop; empty when the
    /// bytes are refused.
    static UIImage imageWithData(std::span<const std::uint8_t> encoded);

    bool isNull() const { return image_.isNull(); }
    /// Size in points (one point is one pixel in this window).
    QSizeF size() const { return image_.isNull() ? QSizeF() : QSizeF(image_.size()); }
    const QImage& image() const { return image_; }
    QPixmap pixmap() const { return QPixmap::fromImage(image_); }
    /// The picture to draw on a device of that pixel ratio: the shipped twice-as-large drawing
    /// ("name@2x.png") from ratio 1.5 on, where there is one; else the picture itself.
    const QImage& imageForScale(qreal devicePixelRatio) const {
        return devicePixelRatio >= 1.5 && !image2x_.isNull() ? image2x_ : image_;
    }
    /// The picture at `size` points for a device of that pixel ratio, drawn from as many of
    /// its own pixels as the device shows.
    QPixmap pixmapForScale(QSize size, qreal devicePixelRatio) const;
    bool hasTwiceAsLarge() const { return !image2x_.isNull(); }

  private:
    QImage image_;
    QImage image2x_;
};
