#include "UtilitiesUI.h"

#include "Response.h"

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
