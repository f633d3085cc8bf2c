#pragma once

#include <QAccessibleWidget>

class UIControl;

/// A UIControl (a picture that takes taps, such as a row's "+" button) is a button to
/// assistive technology, pressed as a tap presses it.
class UIControlAccessible : public QAccessibleWidget {
  public:
    explicit UIControlAccessible(UIControl* control);

    int childCount() const override { return 0; } // its picture is part of it
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};
