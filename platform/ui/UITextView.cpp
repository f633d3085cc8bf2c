#include "UITextView.h"

UITextView::UITextView(QWidget* parent) : QPlainTextEdit(parent) {
    // Room between the field's frame and its text, as the text fields have.
    setViewportMargins(6, 2, 6, 2);
}
