#include "Accessibility.h"

#include "UITableView.h"
#include "UITableViewAccessible.h"
#include "UITableViewCell.h"
#include "UITableViewCellAccessible.h"

#include <QAccessible>

namespace {

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    // Asked for every class from the object's own up to QObject: answering for the class
    // itself covers its subclasses that have no interface of their own.
    if (className == QLatin1String("UITableView"))
        return new UITableViewAccessible(static_cast<UITableView*>(object));
    if (className == QLatin1String("UITableViewCell"))
        return new UITableViewCellAccessible(static_cast<UITableViewCell*>(object));
    return nullptr;
}

} // namespace

namespace Accessibility {

void install() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(interfaceFor);
}

} // namespace Accessibility
