/*
 * Extends Qt's line edit with a limit in visible characters, a delegate asked on Return, and a
 * focus flag of its own. The flag follows focus events and explicit calls, so it can differ from
 * Qt's focus while the window is inactive.
 */
#include "UITextField.h"

#include <QFocusEvent>
#include <QTextBoundaryFinder>
#include <QValidator>

namespace {

// Answering Invalid makes the line edit refuse the whole edit and keep its former text.
class CharacterLimit : public QValidator {
  public:
    CharacterLimit(int maximum, QObject* parent) : QValidator(parent), maximum_(maximum) {}
    State validate(QString& input, int&) const override {
        return UITextField::characterCount(input) <= maximum_ ? Acceptable : Invalid;
    }

  private:
    int maximum_;
};

} // namespace

UITextField::UITextField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::returnPressed, this, [this] {
        // Without a delegate, Return gives up the focus.
        const bool resign = delegate_ ? delegate_->textFieldShouldReturn(*this) : true;
        if (resign)
            resignFirstResponder();
    });
}

int UITextField::characterCount(const QString& text) {
    // An "e" followed by a combining accent is two code points but counts as 1; empty text counts
    // as 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void UITextField::setMaximumCharacters(int maximum) {
    maximumCharacters_ = maximum;
    // setValidator does not delete the validator it replaces, which would otherwise stay until the
    // field is destroyed.
    delete validator();
    setValidator(maximum >= 0 ? new CharacterLimit(maximum, this) : nullptr);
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
    // Switching to another window keeps the flag, since the field gets its focus back with the
    // window.
    if (event->reason() != Qt::ActiveWindowFocusReason)
        firstResponder_ = false;
    QLineEdit::focusOutEvent(event);
}
