/*
 * Wraps Qt's plain text editor for std::string callers, passing text set through its string setter
 * to displayText and expressing editable as the opposite of read-only.
 */
#pragma once

#include "DisplayText.h"

#include <QPlainTextEdit>

#include <string>

/// Several lines of plain text, editable or not.
class UITextView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit UITextView(QWidget* parent = nullptr);

    std::string text() const { return toPlainText().toStdString(); }
    void setText(const std::string& text) { setPlainText(displayText(text)); }
    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable) { setReadOnly(!editable); }
};
