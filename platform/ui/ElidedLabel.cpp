/*
 * Draws the text on one line, elided to the width inside frame and margin, and leaves wrapped text
 * and pixmaps to QLabel.
 */
#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Markup characters stay literal, matching how paintEvent draws them.
    setTextFormat(Qt::PlainText);
}

QString ElidedLabel::displayedText() const {
    if (wordWrap())
        return text();
    // The margin counts on both sides: contents 100 wide with a margin of 4 leave 92.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width() - 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const {
    if (wordWrap())
        return QLabel::minimumSizeHint();
    // Zero width lets a layout shrink the label below its text.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (wordWrap() || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event); // frame and styled background
    QPainter p(this);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&p, box, static_cast<int>(alignment()) | Qt::TextSingleLine, palette(),
                          isEnabled(), displayedText(), foregroundRole());
}
