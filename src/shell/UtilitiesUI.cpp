#include "UtilitiesUI.h"

#include "QuillorasAppDelegate.h"
#include "Response.h"

#include "AudioDevice.h"
#include "UIAlertView.h"
#include "UIButton.h"

namespace Utilities {

namespace {
QuillorasAppDelegate* applicationDelegate = nullptr;
}

QuillorasAppDelegate* getApplicationDelegate() {
    return applicationDelegate;
}

void setApplicationDelegate(QuillorasAppDelegate* delegate) {
    applicationDelegate = delegate;
}

void setImageForUIButton(UIButton& button, const UIImage& buttonImage) {
    for (UIControlState state : {UIControlState::Normal, UIControlState::Highlighted,
                                 UIControlState::Disabled, UIControlState::Selected})
        button.setImage(buttonImage, state);
}

void soundCouldNotStart(std::int32_t status, bool input) {
    if (!isNoDeviceError(status))
        return;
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
    if (!delegate.expired())
        alert->setDelegate(std::move(delegate));
    alert->show();
}

} // namespace Utilities
