/*
 * Builds a list row's picture button, which carries its index path so a shared action can tell the
 * rows apart.
 */
#include "UICustomButton.h"

#include "DisplayText.h"
#include "UIImageView.h"

UICustomButton* UICustomButton::accessoryButton(const IndexPath& indexPath, const UIImage& image,
                                                const std::string& accessibleName,
                                                std::function<void(UICustomButton&)> action) {
    // It has no parent yet, so the caller must give it one or delete it.
    auto* button = new UICustomButton;
    button->setGeometry(0, 0, 40, 30);
    button->setFixedSize(40, 30);
    button->setIndexPath(indexPath);
    if (!accessibleName.empty())
        button->setAccessibleName(displayText(accessibleName));
    auto* picture = new UIImageView(image, button);
    picture->setContentMode(UIViewContentMode::Center);
    picture->setGeometry(0, 0, 40, 30);
    // The action must not be empty: calling an empty std::function throws.
    QObject::connect(button, &UIControl::touchUpInside, button,
                     [button, action = std::move(action)] { action(*button); });
    return button;
}
