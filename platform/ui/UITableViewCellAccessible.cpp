#include "UITableViewCellAccessible.h"

#include "DisplayText.h"

#include "UITableView.h"
#include "UITableViewCell.h"

#include <QCoreApplication>
#include <QPointer>

UITableViewCellAccessible::UITableViewCellAccessible(UITableViewCell* cell)
    : QAccessibleWidget(cell, QAccessible::ListItem) {}

UITableViewCell* UITableViewCellAccessible::cell() const {
    return static_cast<UITableViewCell*>(widget());
}

UITableView* UITableViewCellAccessible::table() const {
    // Cells live in the table's viewport; a cell waiting for reuse has no table.
    QWidget* viewport = cell()->parentWidget();
    // Two steps up: the cell's parent is the viewport and the viewport's parent is the table.
    // Anything else in that place gives nullptr.
    return viewport ? qobject_cast<UITableView*>(viewport->parentWidget()) : nullptr;
}

QAccessibleInterface* UITableViewCellAccessible::parent() const {
    // The widget parent is the viewport, but the table's interface lists the cells as its own
    // children, so both directions must name the table.
    if (UITableView* t = table())
        return QAccessible::queryAccessibleInterface(t);
    return QAccessibleWidget::parent();
}

QWidget* UITableViewCellAccessible::control() const {
    QWidget* accessory = cell()->accessoryView();
    // isVisibleTo asks whether the accessory would show if the cell did, so a hidden cell does not
    // lose its control.
    if (!accessory || !accessory->isVisibleTo(cell()) ||
        accessory->testAttribute(Qt::WA_TransparentForMouseEvents))
        return nullptr; // a picture: part of the row, not a control of its own
    return accessory;
}

int UITableViewCellAccessible::childCount() const {
    return control() ? 1 : 0;
}

QAccessibleInterface* UITableViewCellAccessible::child(int index) const {
    QWidget* c = control();
    return c && index == 0 ? QAccessible::queryAccessibleInterface(c) : nullptr;
}

int UITableViewCellAccessible::indexOfChild(const QAccessibleInterface* child) const {
    QWidget* c = control();
    return c && child && child->object() == c ? 0 : -1;
}

QString UITableViewCellAccessible::text(QAccessible::Text t) const {
    QString s = QAccessibleWidget::text(t);
    if (t == QAccessible::Name) {
        const QString name = s.isEmpty() ? displayText(cell()->text()) : s;
        //: Read after a row's name while its tone plays; %1 is the row's name.
        return cell()->isPlaying()
                   ? QCoreApplication::translate("UITableViewCellAccessible", "%1, playing")
                         .arg(name)
                   : name;
    }
    if (!s.isEmpty())
        return s;
    if (t == QAccessible::Description)
        if (UITableView* tv = table())
            if (const auto ip = tv->indexPathForCell(cell())) {
                const int position = tv->flatRow(*ip);
                if (position >= 0)
                    //: A row's place in its list, read by a screen reader: row %L1 of %L2.
                    return QCoreApplication::translate("UITableViewCellAccessible", "%L1 of %L2")
                        .arg(position + 1)
                        .arg(tv->totalRowCount());
            }
    return s;
}

QAccessible::State UITableViewCellAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.focusable = true;
    if (UITableView* tv = table()) {
        const auto ip = tv->indexPathForCell(cell());
        // Two empty optionals compare equal, so without the test of ip a cell with no row would
        // count as selected whenever the table has no current row.
        const bool current = ip && tv->currentRow() == ip;
        s.selected = current;
        // The keyboard focus belongs to the table, not to the cell.
        s.focused = current && tv->hasFocus();
    }
    return s;
}

QStringList UITableViewCellAccessible::actionNames() const {
    return {pressAction()};
}

void UITableViewCellAccessible::doAction(const QString& actionName) {
    if (actionName != pressAction())
        return;
    UITableView* tv = table();
    const auto ip = tv ? tv->indexPathForCell(cell()) : std::nullopt;
    if (!ip)
        return;
    // A row may open a screen that waits for the server; the reader's request is answered
    // first.
    QMetaObject::invokeMethod(
        tv,
        [tv = QPointer<UITableView>(tv), ip = *ip] {
            if (tv)
                tv->activateRow(ip);
        },
        Qt::QueuedConnection);
}
