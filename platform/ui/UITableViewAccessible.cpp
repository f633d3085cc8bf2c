/*
 * Presents a table to assistive technology as a list of the cells in view. Counting, lookup by
 * index and reverse lookup each fetch visibleCells afresh, so an index means something only until
 * the rows in view change. Hit testing and focus go another way: they find an index path first and
 * then the cell that shows it.
 */
#include "UITableViewAccessible.h"

#include "UITableView.h"
#include "UITableViewCell.h"

UITableViewAccessible::UITableViewAccessible(UITableView* table)
    : QAccessibleWidget(table, QAccessible::List) {}

UITableView* UITableViewAccessible::table() const {
    return static_cast<UITableView*>(widget());
}

int UITableViewAccessible::childCount() const {
    return static_cast<int>(table()->visibleCells().size());
}

QAccessibleInterface* UITableViewAccessible::child(int index) const {
    const std::vector<UITableViewCell*> cells = table()->visibleCells();
    if (index < 0 || index >= static_cast<int>(cells.size()))
        return nullptr;
    return QAccessible::queryAccessibleInterface(cells[static_cast<std::size_t>(index)]);
}

int UITableViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child)
        return -1;
    const std::vector<UITableViewCell*> cells = table()->visibleCells();
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i] == child->object())
            return static_cast<int>(i);
    return -1;
}

QAccessibleInterface* UITableViewAccessible::childAt(int x, int y) const {
    UITableView* t = table();
    // The reader passes screen coordinates, while rows are looked up by a point in the viewport.
    const QPoint at = t->viewport()->mapFromGlobal(QPoint(x, y));
    if (const auto ip = t->indexPathForRowAtPoint(at))
        if (UITableViewCell* cell = t->cellForRowAtIndexPath(*ip))
            return QAccessible::queryAccessibleInterface(cell);
    return nullptr;
}

QAccessibleInterface* UITableViewAccessible::focusChild() const {
    UITableView* t = table();
    // No current row, or no cell for it, means that no child is reported as focused.
    if (const auto ip = t->currentRow())
        if (UITableViewCell* cell = t->cellForRowAtIndexPath(*ip))
            return QAccessible::queryAccessibleInterface(cell);
    return nullptr;
}

QString UITableViewAccessible::text(QAccessible::Text t) const {
    QString s = QAccessibleWidget::text(t);
    // A table without a name of its own is announced by its window's title.
    if (t == QAccessible::Name && s.isEmpty())
        s = widget()->window()->windowTitle();
    return s;
}
