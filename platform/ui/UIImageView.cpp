#include "UIImageView.h"

#include <QPainter>

UIImageView::UIImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

UIImageView::UIImageView(const UIImage& image, QWidget* parent) : UIImageView(parent) {
    setImage(image);
    resize(image.size().toSize());
}

void UIImageView::setImage(const UIImage& image) {
    image_ = image;
    update();
}

void UIImageView::setContentMode(UIViewContentMode mode) {
    mode_ = mode;
    update();
}

void UIImageView::setUserInteractionEnabled(bool enabled) {
    interactive_ = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

QSize UIImageView::sizeHint() const {
    return image_.isNull() ? QSize(0, 0) : image_.size().toSize();
}

QRectF UIImageView::imageRect() const {
    if (image_.isNull())
        return {};
    const QSizeF view = size();
    QSizeF s = image_.size();
    switch (mode_) {
    case UIViewContentMode::ScaleToFill:
        return QRectF(QPointF(0, 0), view);
    case UIViewContentMode::ScaleAspectFit:
        s.scale(view, Qt::KeepAspectRatio);
        break;
    case UIViewContentMode::ScaleAspectFill:
        s.scale(view, Qt::KeepAspectRatioByExpanding);
        break;
    case UIViewContentMode::Center:
        break;
    }
    return QRectF((view.width() - s.width()) / 2.0, (view.height() - s.height()) / 2.0, s.width(),
                  s.height());
}

void UIImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    QPainter p(this);
    p.setClipRect(rect()); // aspect fill and centre crop what overflows
    p.setRenderHint(QPainter::SmoothPixmapTransform, mode_ != UIViewContentMode::Center);
    p.drawImage(imageRect(), image_.image());
}
