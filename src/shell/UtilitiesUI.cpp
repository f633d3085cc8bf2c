/*
 * Gives the screens shared access to the application delegate, the favourite heart, button images
 * and popups. The error helpers all end in one popup function, which decides whether the alert
 * reports back to a delegate.
 */
#include "UtilitiesUI.h"

#include "QuillorasAppDelegate.h"
#include "Response.h"

#include "AudioDevice.h"
#include "UIAlertView.h"
#include "UIButton.h"

namespace Utilities {

namespace {
// Not owned: the delegate's constructor sets it and its destructor clears it, so callers must
// expect null.
QuillorasAppDelegate* applicationDelegate = nullptr;
}

QuillorasAppDelegate* getApplicationDelegate() {
    return applicationDelegate;
}

void setApplicationDelegate(QuillorasAppDelegate* delegate) {
    applicationDelegate = delegate;
}

UIButton* makeFavoriteButton(QWidget* parent, int x, int y) {
    auto* button = new UIButton(parent);
    button->setObjectName("favoriteButton");
    button->setGeometry(x, y, 36, 30);
    button->setFlat(true);
    button->setStyleSheet("font-size: 20px; color: #ff5a78;");
    showFavoriteState(*button, false);
    return button;
}

void showFavoriteState(UIButton& button, bool favorite) {
    button.setText(favorite ? QStringLiteral("\u2665") : QStringLiteral("\u2661"));
    button.setAccessibleName(favorite ? QStringLiteral("Remove from Favourites")
                                      : QStringLiteral("Add to Favourites"));
    // The state is kept in this property, which favoriteState() reads back; the text and the
    // accessible name only present it. A button without the property counts as not favourite.
    button.setProperty("favorite", favorite);
}

bool favoriteState(const UIButton& button) {
    return button.property("favorite").toBool();
}

void setImageForUIButton(UIButton& button, const UIImage& buttonImage) {
    for (UIControlState state : {UIControlState::Normal, UIControlState::Highlighted,
                                 UIControlState::Disabled, UIControlState::Selected})
        button.setImage(buttonImage, state);
}

void soundCouldNotStart(std::int32_t status, bool input) {
    // Only a missing device is reported here; other status values pass without a popup.
    if (!isNoDeviceError(status))
        return;
    // The application delegate can hold the notice back, separately for input and output. Without
    // a delegate the popup is shown at each call.
    if (QuillorasAppDelegate* app = getApplicationDelegate();
        app && !app->takeSoundUnavailableNotice(input))
        return;
    showPopupWithOkButtonWithText(input ? "No microphone is available."
                                        : "No sound output device is available.");
}

void dispachErrorWithResponse(const Response& response,
                              std::weak_ptr<UIAlertViewDelegate> errorDelegate) {
    showPopupWithOkButtonWithText(response.errorMessage().value_or(""), std::move(errorDelegate));
}

void showPopupWithOkButtonWithText(const std::string& text,
                                   std::weak_ptr<UIAlertViewDelegate> delegate) {
    auto alert = UIAlertView::create("", text, "OK");
    // Expired covers both a delegate that was never given and one that is already gone; the alert
    // is shown either way.
    if (!delegate.expired())
        alert->setDelegate(std::move(delegate));
    alert->show();
}

} // namespace Utilities
