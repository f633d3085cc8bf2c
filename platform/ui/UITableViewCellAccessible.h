#pragma once

#include <QAccessibleWidget>

class UITableView;
class UITableViewCell;

/// One row in view of a table, for assistive technology: a list item named by the row's text,
/// whose only child is the row's own control (an accessory button), and whose press action is
/// the same as a tap on the row.
class UITableViewCellAccessible : public QAccessibleWidget {
  public:
    explicit UITableViewCellAccessible(UITableViewCell* cell);

    UITableViewCell* cell() const;
    UITableView* table() const;

    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

  private:
    QWidget* control() const; // the accessory a user can operate, or nullptr
};
