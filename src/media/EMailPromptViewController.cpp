#include "EMailPromptViewController.h"

#include "CommunicationManager.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "UtilitiesUI.h"

#include "Log.h"
#include "UINavigationController.h"

EMailPromptViewController::EMailPromptViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {
    setTitle("Input E-Mail");
    addAction("sendDownload:", [this](QObject* sender) { sendDownload(sender); });
}

EMailPromptViewController::~EMailPromptViewController() {
    // The field was given this object as its delegate, so the link is cut before the object goes.
    if (EMailAddress_)
        EMailAddress_->setDelegate(nullptr);
}

void EMailPromptViewController::viewDidLoad() {
    EMailAddress_ = outlet<UITextField>("EMailAddress");
    if (EMailAddress_)
        EMailAddress_->setDelegate(this);
}

void EMailPromptViewController::viewDidAppear(bool) {
    QLOG("Appeared");
    if (EMailAddress_)
        EMailAddress_->becomeFirstResponder();
}

bool EMailPromptViewController::textFieldShouldReturn(UITextField& textField) {
    Properties& store = Properties::sharedInstance();
    store.setEmailAddress(textField.textString());
    store.saveEmailAddress();
    sendDownload();
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
    return true;
}

// Uses the stored address, so text typed in the field without Return plays no part.
void EMailPromptViewController::sendDownload(QObject*) {
    sendToStoredAddress(toneId_);
}

void EMailPromptViewController::sendToStoredAddress(const std::optional<std::string>& itemId) {
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    Properties& store = Properties::sharedInstance();
    std::optional<std::string> to;
    if (store.emailAddress())
        to = *store.emailAddress() + "|0|";
    auto reply = CommunicationManager::giftRequestWithImageId(
        itemId, store.propertyForKey("shareFromAddress"), to,
        store.propertyForKey("shareEmailMessage"), std::string("true"));
    if (app)
        app->hideLoading();
    if (reply->hasError())
        Utilities::dispachErrorWithResponse(*reply);
    else
        Utilities::showPopupWithOkButtonWithText(reply->text());
}
