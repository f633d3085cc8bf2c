#include "UITextField.h"

#include <QFocusEvent>

UITextField::UITextField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::returnPressed, this, [this] {
        const bool resign = delegate_ ? delegate_->textFieldShouldReturn(*this) : true;
        if (resign)
            resignFirstResponder();
    });
}

void UITextField::becomeFirstResponder() {
    firstResponder_ = true; // also true on a window that is not active (offscreen, tests)
    setFocus(Qt::OtherFocusReason);
}

void UITextField::resignFirstResponder() {
    firstResponder_ = false;
    clearFocus();
}

void UITextField::focusInEvent(QFocusEvent* event) {
    firstResponder_ = true;
    QLineEdit::focusInEvent(event);
}

void UITextField::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::ActiveWindowFocusReason)
        firstResponder_ = false;
    QLineEdit::focusOutEvent(event);
}
