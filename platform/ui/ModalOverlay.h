#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <vector>

/// A layer over a whole window that takes every tap, dimming what is below. Alerts, action
/// sheets and the loading sheet put their panels on it. Without a window to cover (tests that
/// open no window), it is a 320 x 460 window of its own.
class ModalOverlay : public QWidget {
    Q_OBJECT
  public:
    /// Covers `host`'s window, or UIWindow::keyWindow() when host is nullptr.
    ModalOverlay(QWidget* host, QColor dim);

    /// Keeps covering the window as it is resized.
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// What a screen reader is told the overlay is.
    enum class Kind { Alert, Dialog, Busy };
    Kind kind() const { return kind_; }
    /// The overlay's name and description for screen readers (the alert's message, the
    /// sheet's title, "Loading...").
    void setAccessibleKind(Kind kind, const QString& name, const QString& description = {});
    /// The control that has the keyboard when the overlay comes up (the default button); the
    /// overlay itself when none is given.
    void setInitialFocus(QWidget* widget) { initialFocus_ = widget; }
    /// A text too long for the window scrolls here: Up, Down, Page Up, Page Down, Home and End
    /// move it while the overlay is up.
    void setScrollArea(QAbstractScrollArea* area) { scrollArea_ = area; }

    /// Shows the overlay above everything else in its window, with the keyboard on it; when it
    /// goes, the keyboard goes back where it was.
    void present();

    /// A screen shown over the window (view) stays below the overlays already up, which keep
    /// the keyboard until they are answered; then the keyboard goes to that screen.
    static void raiseOverlaysAbove(QWidget* view);

  signals:
    /// Escape, Return or Enter while the overlay is up (keys never reach the screen below).
    void cancelKeyPressed();
    void acceptKeyPressed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    /// Tab and Shift+Tab go round the overlay's own buttons: nothing below can be reached.
    bool focusNextPrevChild(bool next) override;

  private:
    QColor dim_;
    Kind kind_ = Kind::Dialog;
    QPointer<QWidget> initialFocus_;
    QPointer<QAbstractScrollArea> scrollArea_;
    /// Where the keyboard was when the overlay came up, then where it was before the overlays
    /// below took it: it goes back to the first of them still shown.
    std::vector<QPointer<QWidget>> focusBefore_;
    QPointer<QWidget> focusAfter_;
};
