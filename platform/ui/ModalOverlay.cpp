/*
 * Covers a window with a dimming child widget that swallows mouse and key input until it is
 * hidden. present() notes where the keyboard was, raises the overlay and takes the focus;
 * hideEvent() undoes this by walking focusBefore_, unless raiseOverlaysAbove() has named a newer
 * screen in focusAfter_. While the overlay is up, event() claims keys ahead of the window's
 * shortcuts, keyPressEvent() turns them into scrolling or signals, and focusNextPrevChild() keeps
 * Tab inside. The remembered widgets are QPointers, because they may be destroyed while the
 * overlay is showing.
 */
#include "ModalOverlay.h"

#include "UIView.h"
#include "UIWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {
QWidget* windowOf(QWidget* host) {
    // A control deep inside a screen still yields its top-level window, so the overlay covers all
    // of it and not just the control's own area.
    if (host)
        return host->window();
    return UIWindow::keyWindow();
}
} // namespace

ModalOverlay::ModalOverlay(QWidget* host, QColor dim) : QWidget(windowOf(host)), dim_(dim) {
    setObjectName("modalOverlay");
    // close() destroys the overlay while hide() keeps it; an owner that wants to present it again
    // after a close has to clear this attribute.
    setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget* w = parentWidget()) {
        setGeometry(w->rect());
        // The parent's size changes arrive only through this filter, since a child widget outside
        // a layout does not follow its parent.
        w->installEventFilter(this);
    } else {
        setFixedSize(UIWindow::kWidth, UIWindow::kHeight);
        setWindowTitle("Quilloras");
    }
    // Lets the overlay itself hold the keyboard when it has no control to give it to.
    setFocusPolicy(Qt::StrongFocus);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::setAccessibleKind(Kind kind, const QString& name, const QString& description) {
    kind_ = kind;
    setAccessibleName(name);
    setAccessibleDescription(description);
}

void ModalOverlay::present() {
    focusBefore_.clear();
    // A focus already inside the overlay is not recorded, because it would be no place to go back
    // to once the overlay is hidden.
    if (QWidget* focus = QApplication::focusWidget();
        focus && focus != this && !isAncestorOf(focus)) {
        focusBefore_.push_back(focus);
        // The keyboard is on another overlay still up (the loading sheet of the exchange that
        // brings this one, an alert being answered): should that one be gone when this one
        // goes, the keyboard goes back where that one took it from.
        ModalOverlay* under = nullptr;
        for (QWidget* w = focus; w && !under; w = w->parentWidget())
            under = qobject_cast<ModalOverlay*>(w);
        // With the focus on a button of overlay A, which itself took it from field F, the list
        // becomes button, F. If A is gone by the time this one hides, F is the first entry still
        // visible.
        if (under)
            focusBefore_.insert(focusBefore_.end(), under->focusBefore_.begin(),
                                under->focusBefore_.end());
    }
    show();
    raise();
    activateWindow();
    if (initialFocus_ && isAncestorOf(initialFocus_))
        initialFocus_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    if (QAccessible::isActive()) {
        // Read out at once, as the panel comes up.
        QAccessibleEvent shown(this, kind_ == Kind::Dialog ? QAccessible::DialogStart
                                                           : QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
}

void ModalOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (QAccessible::isActive() && kind_ == Kind::Dialog) {
        QAccessibleEvent gone(this, QAccessible::DialogEnd);
        QAccessible::updateAccessibility(&gone);
    }
    QWidget* focus = QApplication::focusWidget();
    // The keyboard is moved only if it is still on the overlay or its children; a focus that has
    // already gone elsewhere is left alone.
    if (focus == this || isAncestorOf(focus)) {
        // A screen shown while the overlay was up takes the keyboard; else it goes back.
        const bool toScreenShown =
            focusAfter_ && focusAfter_->isVisible() && UIView::focusMainControl(focusAfter_);
        if (!toScreenShown) {
            QWidget* back = nullptr;
            for (const QPointer<QWidget>& w : focusBefore_)
                if (w && w->isVisible() && w->isEnabled()) {
                    back = w;
                    break;
                }
            if (back)
                back->setFocus(Qt::OtherFocusReason);
            else if (!parentWidget() || !UIView::focusMainControl(parentWidget()))
                clearFocus();
        }
    }
    focusBefore_.clear();
    focusAfter_ = nullptr;
}

void ModalOverlay::raiseOverlaysAbove(QWidget* view) {
    QWidget* window = view ? view->window() : nullptr;
    if (!window)
        return;
    // The list is taken before any raise, so raising in its order leaves the overlays stacked
    // among themselves as they were.
    for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>(Qt::FindDirectChildrenOnly))
        if (overlay->isVisible()) {
            overlay->raise();
            overlay->focusAfter_ = view;
        }
}

bool ModalOverlay::focusNextPrevChild(bool next) {
    // Hiding a widget that has the focus makes Qt ask for the next one; a hidden overlay must let
    // it leave the ring.
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    std::vector<QWidget*> stops;
    for (QWidget* w : findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            stops.push_back(w);
    if (stops.empty()) {
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
    // With three stops, Tab on the last gives (2 + 1) % 3 = 0, and Shift+Tab on the first gives
    // (-1 % 3 + 3) % 3 = 2; the added n is needed because % keeps the minus sign. A focus outside
    // the list starts at -1 or 0, so Tab lands on the first stop and Shift+Tab on the last.
    std::ptrdiff_t i = at == stops.end() ? (next ? -1 : 0) : at - stops.begin();
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    i = ((next ? i + 1 : i - 1) % n + n) % n;
    stops[static_cast<std::size_t>(i)]->setFocus(next ? Qt::TabFocusReason
                                                      : Qt::BacktabFocusReason);
    return true;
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
bool ModalOverlay::event(QEvent* event) {
    // Escape and Return belong to the overlay, not to the window's shortcuts (back).
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter ||
            static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which then
            // reaches keyPressEvent(). Alt combinations are claimed too.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    // Accepted before anything is decided, since an ignored key would travel on to the parent
    // window.
    event->accept();
    if (QScrollBar* bar = scrollArea_ ? scrollArea_->verticalScrollBar() : nullptr) {
        switch (event->key()) {
        case Qt::Key_Up:
            return bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        case Qt::Key_Down:
            return bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        case Qt::Key_PageUp:
            return bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        case Qt::Key_PageDown:
            return bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        case Qt::Key_Home:
            return bar->triggerAction(QAbstractSlider::SliderToMinimum);
        case Qt::Key_End:
            return bar->triggerAction(QAbstractSlider::SliderToMaximum);
        default:
            break;
        }
    }
    if (event->key() == Qt::Key_Escape)
        emit cancelKeyPressed();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit acceptKeyPressed();
}
