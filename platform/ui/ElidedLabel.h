#pragma once

#include <QLabel>

/// A one-line label that draws as much of its text as fits, ending in "…" when it is cut, the
/// way titles and rows of a handset end. text() stays the whole text; a label that wraps words
/// draws as any label does.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    /// The text as drawn at the label's present width.
    QString displayedText() const;

    /// Any width will do: the text is shortened rather than the label widened.
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
