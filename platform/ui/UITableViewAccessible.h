#pragma once

#include <QAccessibleWidget>

class UITableView;

/// What assistive technology reads of a UITableView: a list whose items are the rows in view,
/// in row order, each a UITableViewCellAccessible.
///
/// Qt would give the table its generic scroll-area interface, whose children are the viewport
/// and the scroll bars and whose child(index) does not check the index: a screen reader that
/// counted two children (a scroll bar was up) and asks for the second after the screen left
/// (the bar hidden with it) made it read past its list. Every lookup here checks its index
/// against the rows shown at that moment.
class UITableViewAccessible : public QAccessibleWidget {
  public:
    explicit UITableViewAccessible(UITableView* table);

    UITableView* table() const;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text t) const override;
};
