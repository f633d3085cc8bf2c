/*
 * Takes an e-mail address from the user and sends an item to it. Return in the text field starts
 * the main path: textFieldShouldReturn checks the text, sendToAddress makes the request and
 * reports the outcome, and only then is the address stored and the screen popped. The
 * "sendDownload:" action and sendToStoredAddress make the same request with the address already in
 * Properties, which lets ChangeEmailPromptDelegate send without opening this screen.
 */
#include "EMailPromptViewController.h"

#include "CommunicationManager.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "Utilities.h"
#include "UtilitiesUI.h"

#include "Log.h"
#include "UINavigationController.h"

EMailPromptViewController::EMailPromptViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {
    setTitle(tr("Input E-Mail").toStdString());
    addAction("sendDownload:", [this](QObject* sender) { sendDownload(sender); });
}

// Detaches from the field, so that it cannot call back into a destroyed controller.
EMailPromptViewController::~EMailPromptViewController() {
    if (EMailAddress_)
        EMailAddress_->setDelegate(nullptr);
}

void EMailPromptViewController::viewDidLoad() {
    EMailAddress_ = outlet<UITextField>("EMailAddress");
    if (EMailAddress_) {
        EMailAddress_->setDelegate(this);
        // "Change" starts from the address in use.
        if (const auto& stored = Properties::sharedInstance().emailAddress())
            EMailAddress_->setText(*stored);
    }
}

void EMailPromptViewController::viewDidAppear(bool) {
    QLOG("Appeared");
    if (EMailAddress_)
        EMailAddress_->becomeFirstResponder();
}

bool EMailPromptViewController::textFieldShouldReturn(UITextField& textField) {
    const std::string address = textField.textString();
    // Only an address that reads back as it was typed and names one recipient is kept; the
    // field keeps the text so that the user can mend it.
    if (address.empty()) {
        Utilities::showPopupWithOkButtonWithText(
            tr("Please enter your e-mail address.").toStdString());
        return true;
    }
    if (auto problem = Utilities::recipientAddressProblem(address)) {
        Utilities::showPopupWithOkButtonWithText(*problem);
        return true;
    }
    // A failure has been dealt with inside sendToAddress, so the screen stays open and the stored
    // address keeps its old value.
    if (!sendToAddress(toneId_, address))
        return true;
    Properties& store = Properties::sharedInstance();
    store.setEmailAddress(address);
    store.saveEmailAddress();
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
    return true;
}

void EMailPromptViewController::sendDownload(QObject*) {
    sendToStoredAddress(toneId_);
}

void EMailPromptViewController::sendToStoredAddress(const std::optional<std::string>& itemId) {
    sendToAddress(itemId, Properties::sharedInstance().emailAddress());
}

bool EMailPromptViewController::sendToAddress(const std::optional<std::string>& itemId,
                                              const std::optional<std::string>& address) {
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    Properties& store = Properties::sharedInstance();
    std::optional<std::string> to;
    if (address) {
        // Checked here as well, since a stored address arrives without passing through
        // textFieldShouldReturn. The loading display is taken down before this early return too.
        if (auto problem = Utilities::recipientAddressProblem(*address)) {
            if (app)
                app->hideLoading();
            Utilities::showPopupWithOkButtonWithText(*problem);
            return false;
        }
        // The separators are added after the check, so the address itself cannot contribute one: A
        // becomes "A|0|", a single recipient entry. With no address the recipient stays unset.
        to = *address + "|0|";
    }
    auto reply = CommunicationManager::giftRequestWithImageId(
        {.imageId = itemId,
         .from = store.propertyForKey("shareFromAddress"),
         .to = to,
         .message = store.propertyForKey("shareEmailMessage"),
         .forDownload = true});
    if (app)
        app->hideLoading();
    if (reply->hasError()) {
        Utilities::dispachErrorWithResponse(*reply);
        return false;
    }
    Utilities::showPopupWithOkButtonWithText(reply->text());
    return true;
}
