#include "UIButton.h"

#include "FocusRing.h"

#include <QPainter>
#include <QStyleOptionButton>

UIButton::UIButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus); // reached by Tab; a tap does not leave a frame on it
}

void UIButton::setImage(const UIImage& image, UIControlState state) {
    images_[state] = image;
    update();
}

// A null picture stored for a state counts as absent and falls back to the normal one; without
// that either, the result is null.
UIImage UIButton::imageForState(UIControlState state) const {
    auto it = images_.find(state);
    if (it != images_.end() && !it->second.isNull())
        return it->second;
    it = images_.find(UIControlState::Normal);
    return it != images_.end() ? it->second : UIImage();
}

// The order sets the precedence: a disabled button shows as disabled even when selected, and a
// press hides the selection until it ends.
UIControlState UIButton::currentState() const {
    if (!isEnabled())
        return UIControlState::Disabled;
    if (isDown())
        return UIControlState::Highlighted;
    if (selected_)
        return UIControlState::Selected;
    return UIControlState::Normal;
}

void UIButton::setSelectedState(bool selected) {
    selected_ = selected;
    update();
}

// The light frame under the mouse comes and goes with it.
void UIButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    update();
}

void UIButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    update();
}

void UIButton::paintEvent(QPaintEvent* event) {
    const UIImage image = currentImage();
    if (image.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture keeps its aspect, centred, shrunk to fit when larger than the button.
    QSizeF s = image.size();
    if (s.width() > width() || s.height() > height())
        s.scale(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - s.width()) / 2.0, (height() - s.height()) / 2.0, s.width(),
                        s.height());
    // Held down: a light face behind the picture; under the mouse: a light frame.
    const bool down = isEnabled() && isDown();
    if (down) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(FocusRing::pressedColor());
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    if (down && images_.count(UIControlState::Highlighted) == 0)
        p.setOpacity(0.8); // no picture of its own for the pressed state: dim the normal one
    p.drawImage(target, image.imageForScale(devicePixelRatioF()));
    if (!down && !hasFocus() && isEnabled() && underMouse()) {
        p.setOpacity(1.0);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(FocusRing::hoverColor(), FocusRing::kWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    if (!text().isEmpty()) {
        p.setOpacity(1.0);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        p.setOpacity(1.0);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(FocusRing::color(), FocusRing::kWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}
