#include "UIControlAccessible.h"

#include "UIControl.h"

#include <QPointer>

UIControlAccessible::UIControlAccessible(UIControl* control)
    : QAccessibleWidget(control, QAccessible::Button) {}

QStringList UIControlAccessible::actionNames() const {
    return {pressAction()};
}

void UIControlAccessible::doAction(const QString& actionName) {
    if (actionName != pressAction())
        return;
    // What the tap starts may wait for the server; the reader's request is answered first.
    QMetaObject::invokeMethod(
        widget(),
        [control = QPointer<UIControl>(static_cast<UIControl*>(widget()))] {
            if (control)
                control->sendActionsForTouchUpInside();
        },
        Qt::QueuedConnection);
}
