#include "ModalOverlay.h"

#include "UIWindow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
QWidget* windowOf(QWidget* host) {
    if (host)
        return host->window();
    return UIWindow::keyWindow();
}
} // namespace

ModalOverlay::ModalOverlay(QWidget* host, QColor dim) : QWidget(windowOf(host)), dim_(dim) {
    setObjectName("modalOverlay");
    setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget* w = parentWidget()) {
        setGeometry(w->rect());
        w->installEventFilter(this);
    } else {
        setFixedSize(UIWindow::kWidth, UIWindow::kHeight);
        setWindowTitle("Quilloras");
    }
    setFocusPolicy(Qt::StrongFocus);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::present() {
    show();
    raise();
    setFocus();
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), dim_);
}

// Taps outside the panel go nowhere: the screen below is not touchable while it is up.
void ModalOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void ModalOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Escape)
        emit cancelKeyPressed();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit acceptKeyPressed();
}
