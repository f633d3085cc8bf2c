#pragma once

#include <QColor>
#include <QWidget>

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

    /// Shows the overlay above everything else in its window.
    void present();

  signals:
    /// Escape, Return or Enter while the overlay is up (keys never reach the screen below).
    void cancelKeyPressed();
    void acceptKeyPressed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QColor dim_;
};
