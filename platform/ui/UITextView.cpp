#include "UITextView.h"

UITextView::UITextView(QWidget* parent) : QPlainTextEdit(parent) {}
