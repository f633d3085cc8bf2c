/*
 * Acts on the alert's answer: index 0 opens a prompt that already knows the item, index 1 sends at
 * once, and other indexes do nothing.
 */
#include "ChangeEmailPromptDelegate.h"

#include "EMailPromptViewController.h"

#include "UINavigationController.h"

void ChangeEmailPromptDelegate::alertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex) {
    if (buttonIndex == 0) {
        auto prompt = EMailPromptViewController::create("EMailPromptView");
        prompt->setToneId(imageId_);
        if (navigationController_)
            navigationController_->pushViewController(prompt, true);
    } else if (buttonIndex == 1) {
        EMailPromptViewController::sendToStoredAddress(imageId_);
    }
}
