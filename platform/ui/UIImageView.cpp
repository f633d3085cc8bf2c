#include "UIImageView.h"

#include "FocusRing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <QPainter>

UIImageView::UIImageView(QWidget* parent) : QWidget(parent) {
    // Mouse events go to the widget beneath until setUserInteractionEnabled(true) clears this.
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
    // Mouse and keyboard access change together, so a picture that ignores taps is not a Tab stop
    // either.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
}

void UIImageView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (!interactive_ || (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The screen answers taps on its view: a press and release where a finger would land.
    const QPointF at = QPointF(rect().center());
    const QPointF global = QPointF(mapToGlobal(rect().center()));
    // sendEvent() runs the handlers before it returns, and the press handler may delete this view;
    // the guard then stops the release from being sent to a dead object.
    QPointer<UIImageView> self(this);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        if (!self)
            return;
        // Qt's buttons argument is the state after the event, hence no button held on the release.
        QMouseEvent tap(type, at, global, Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
        QApplication::sendEvent(this, &tap);
    }
}

QSize UIImageView::sizeHint() const {
    return image_.isNull() ? QSize(0, 0) : image_.size().toSize();
}

// For a 100 x 50 picture in a 200 x 200 view, fit gives 200 x 100 at (0, 50), fill gives 400 x 200
// at (-100, 0), and centre keeps 100 x 50 at (50, 75). Negative offsets are the part that gets
// cropped.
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
    // At scale 2 from the shipped large drawing; a server's picture from all its own pixels.
    p.drawImage(imageRect(), image_.imageForScale(devicePixelRatioF()));
    if (hasFocus()) {
        QPainter ring(this);
        ring.setRenderHint(QPainter::Antialiasing);
        ring.setPen(QPen(FocusRing::color(), FocusRing::kWidth));
        ring.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}
