#pragma once

#include <QPushButton>

/// A push button whose title is shortened with "…" when the button is narrower than the title,
/// instead of being cut at both ends. text() stays the whole title.
class ElidedButton : public QPushButton {
    Q_OBJECT
  public:
    explicit ElidedButton(QWidget* parent = nullptr);

    /// The title as drawn at the button's present width.
    QString displayedText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
