#pragma once

#include <QWidget>

/// A view that reports taps: touchUpInside is emitted when a press is released inside it.
/// Its subviews (a picture, say) pass their presses on to it. Subclasses add what the control
/// remembers (a row, a tag).
class UIControl : public QWidget {
    Q_OBJECT
  public:
    explicit UIControl(QWidget* parent = nullptr);

    bool isEnabled() const { return QWidget::isEnabled(); }
    bool isHighlighted() const { return highlighted_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    /// Emits touchUpInside as if tapped (tests, keyboard activation).
    void sendActionsForTouchUpInside();

  signals:
    void touchUpInside();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // Space or Return: a tap
    virtual void stateChanged() { update(); }

  private:
    bool highlighted_ = false;
    bool selected_ = false;
};
