/*
 * Turns mouse and key input into touchUpInside. highlighted_ carries a press from one mouse event
 * to the next, and stateChanged() lets subclasses react to each step.
 */
#include "UIControl.h"

#include <QKeyEvent>
#include <QMouseEvent>

UIControl::UIControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::TabFocus);
}

void UIControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        sendActionsForTouchUpInside();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void UIControl::setSelected(bool selected) {
    selected_ = selected;
    stateChanged();
}

void UIControl::sendActionsForTouchUpInside() {
    if (QWidget::isEnabled())
        emit touchUpInside();
}

void UIControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    highlighted_ = true;
    stateChanged();
    event->accept();
}

// Dragging out of the control removes the highlight and dragging back restores it, so a tap can be
// abandoned by releasing outside.
void UIControl::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != highlighted_) {
        highlighted_ = inside;
        stateChanged();
    }
}

void UIControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Read before the reset, because the highlight is what shows that this release ends a press.
    const bool wasHighlighted = highlighted_;
    highlighted_ = false;
    stateChanged();
    if (wasHighlighted && rect().contains(event->position().toPoint()))
        sendActionsForTouchUpInside();
}
