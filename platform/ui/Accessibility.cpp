#include "Accessibility.h"

#include "ModalOverlay.h"
#include "ModalOverlayAccessible.h"
#include "UIControl.h"
#include "UIControlAccessible.h"
#include "UIImageView.h"
#include "UITableView.h"
#include "UITableViewAccessible.h"
#include "UITableViewCell.h"
#include "UITableViewCellAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

/// A picture; a button when it takes taps (a wallpaper preview opens its sheet), which a screen
/// may decide after the picture was first read.
class PictureAccessible : public QAccessibleWidget {
  public:
    explicit PictureAccessible(UIImageView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}
    QAccessible::Role role() const override {
        return static_cast<UIImageView*>(widget())->isUserInteractionEnabled()
                   ? QAccessible::Button
                   : QAccessible::Graphic;
    }
};

QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    // Asked for every class from the object's own up to QObject: answering for the class
    // itself covers its subclasses that have no interface of their own.
    if (className == QLatin1String("UITableView"))
        return new UITableViewAccessible(static_cast<UITableView*>(object));
    if (className == QLatin1String("UITableViewCell"))
        return new UITableViewCellAccessible(static_cast<UITableViewCell*>(object));
    if (className == QLatin1String("UIControl"))
        return new UIControlAccessible(static_cast<UIControl*>(object));
    if (className == QLatin1String("UIImageView"))
        return new PictureAccessible(static_cast<UIImageView*>(object));
    if (className == QLatin1String("ModalOverlay"))
        return new ModalOverlayAccessible(static_cast<ModalOverlay*>(object));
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
