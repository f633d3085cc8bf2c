/*
 * Has the style draw the button as usual, with the title swapped for one elided to the contents
 * width.
 */
#include "ElidedButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

ElidedButton::ElidedButton(QWidget* parent) : QPushButton(parent) {}

QString ElidedButton::displayedText() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The room inside the style's padding and border.
    const QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return fontMetrics().elidedText(text(), Qt::ElideRight, inside.width());
}

void ElidedButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only this local option is changed; setText here would lose the whole title and ask for
    // another repaint.
    option.text = displayedText();
    p.drawControl(QStyle::CE_PushButton, option);
}
