/*
 * Helpers that work on any QWidget and keep what they need on the widget itself; the only state
 * held here is the app-wide animation switch. Frames written left to right pass through
 * visualFrame, which both setFrame and mirrorForLayoutDirection rely on to flip them in a
 * right-to-left parent. Tag lookup and mirroring walk down the widget tree, while focusMainControl
 * follows the Tab order.
 */
#include "UIView.h"

#include <QAbstractScrollArea>

#include <QLayout>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace {
// Relaxed access is enough, since the flag guards no other data.
std::atomic<bool> animationsEnabled{true};
}

namespace UIView {

int tag(const QWidget* view) {
    if (!view)
        return 0;
    const QVariant v = view->property("tag");
    return v.isValid() ? v.toInt() : 0;
}

void setTag(QWidget* view, int tag) {
    if (view)
        view->setProperty("tag", tag);
}

QWidget* viewWithTag(QWidget* view, int wanted) {
    if (!view)
        return nullptr;
    // An untagged view reads as 0, so asking for 0 returns the first untagged view, often the root
    // itself.
    if (tag(view) == wanted)
        return view;
    // Breadth first, like the toolkit: a direct subview wins over a deeper one.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (tag(child) == wanted)
            return child;
    // Below the direct children the search goes one subtree at a time: a deep match under the
    // first child wins over a grandchild under the second.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (QWidget* found = viewWithTag(child, wanted))
            return found;
    return nullptr;
}

QPointF center(const QWidget* view) {
    const QRect g = view->geometry();
    return QPointF(g.x() + g.width() / 2.0, g.y() + g.height() / 2.0);
}

// Rounds to whole pixels: a view 5 wide centred at x 10 lands at 8 (from 7.5), and center then
// reports 10.5.
void setCenter(QWidget* view, QPointF c) {
    const QSize s = view->size();
    view->move(static_cast<int>(std::lround(c.x() - s.width() / 2.0)),
               static_cast<int>(std::lround(c.y() - s.height() / 2.0)));
}

QRect visualFrame(const QWidget* parent, const QRect& frame) {
    if (!parent)
        return frame;
    // Right to left, a frame at x 10, 100 wide, in a parent 320 wide moves to x 210; mirroring it
    // again gives back 10.
    return QStyle::visualRect(parent->layoutDirection(), parent->rect(), frame);
}

void setFrame(QWidget* view, const QRect& frame) {
    view->setGeometry(visualFrame(view->parentWidget(), frame));
}

// Call once per loaded layout, since a second call flips the frames back.
void mirrorForLayoutDirection(QWidget* view) {
    if (!view || view->layoutDirection() != Qt::RightToLeft)
        return;
    const bool placedByLayout = view->layout() != nullptr;
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (!placedByLayout)
            child->setGeometry(visualFrame(view, child->geometry()));
        // Goes on even below a Qt layout, as a child may place its own views by coordinates.
        mirrorForLayoutDirection(child);
    }
}

bool areAnimationsEnabled() {
    return animationsEnabled.load(std::memory_order_relaxed);
}
void setAnimationsEnabled(bool enabled) {
    animationsEnabled.store(enabled, std::memory_order_relaxed);
}

} // namespace UIView

bool UIView::focusMainControl(QWidget* view) {
    if (!view || !view->isVisible())
        return false;
    auto takes = [](QWidget* w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    // A list hidden while its rows load gets the keyboard too: it has it when it shows. Not
    // the list of a screen that is itself out of view (one lower in the stack).
    for (auto* table : view->findChildren<QAbstractScrollArea*>())
        if (table->inherits("UITableView") && table->isEnabled() &&
            (table->focusPolicy() & Qt::TabFocus) && table->parentWidget() &&
            table->parentWidget()->isVisible()) {
            table->setFocus(Qt::OtherFocusReason);
            return true;
        }
    // The focus chain is a ring through the whole window, so the walk ends on returning to the
    // view and skips widgets outside it.
    for (QWidget* w = view->nextInFocusChain(); w && w != view; w = w->nextInFocusChain())
        if (view->isAncestorOf(w) && takes(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    return false;
}
