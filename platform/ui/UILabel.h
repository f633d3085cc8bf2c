/*
 * A QLabel that takes and returns std::string, passing text through displayText on its way in.
 */
#pragma once

#include "DisplayText.h"

#include <QLabel>

#include <string>

/// A line (or lines) of text.
class UILabel : public QLabel {
    Q_OBJECT
  public:
    explicit UILabel(QWidget* parent = nullptr);

    std::string textString() const { return text().toStdString(); }
    void setText(const std::string& text) { QLabel::setText(displayText(text)); }
    using QLabel::setText;
};
