/*
 * Shows a feedback form's prompt and posts the typed text under the id its menu item carries.
 * Submitting checks for blank text, makes the request and reports the outcome in a pop-up. Only
 * the success pop-up has this screen as its delegate, and that link is what closes the screen
 * after an accepted text.
 */
#include "FeedbackViewController.h"

#include "CommunicationManager.h"
#include "FeedbackMenuItem.h"
#include "Utilities.h"
#include "UtilitiesUI.h"

#include "Log.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UITextView.h"

FeedbackViewController::FeedbackViewController(std::string nibName,
                                               std::shared_ptr<FeedbackMenuItem> menuItem)
    : UIViewController(std::move(nibName)), menuItem_(std::move(menuItem)) {
    if (menuItem_)
        setTitle(menuItem_->menuText());
    navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        tr("Submit").toStdString(), UIBarButtonItemStyle::Done,
        [this](UIBarButtonItem& sender) { submitButtonClicked(&sender); }));
}

void FeedbackViewController::viewDidLoad() {
    prompt_ = outlet<UILabel>("prompt");
    feedback_ = outlet<UITextView>("feedback");
    // The outlets are null when the nib lacks them, so each use is guarded.
    if (prompt_ && menuItem_)
        prompt_->setText(menuItem_->promptText());
}

void FeedbackViewController::submitButtonClicked(QObject*) {
    // Called for its effect: the view has to be loaded before feedback_ is filled by viewDidLoad.
    view();
    if (!feedback_ || !menuItem_)
        return;
    const std::string text = feedback_->text();
    // Text of only spaces, tabs and line ends counts as empty. The test trims nothing: " ok " is
    // sent with its spaces.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        Utilities::showPopupWithOkButtonWithText(
            tr("The feedback text is empty. Please type your feedback first.").toStdString());
        return;
    }
    // The form's length limits travel with the command but are the server's to enforce.
    auto response = CommunicationManager::submitFeedbackRequestWithFeedbackId(
        Utilities::stringFromInt(menuItem_->serverSendbackId()), text);
    if (response->hasError()) {
        // The empty second argument stands where the success path passes this, so dismissing the
        // error does not pop the screen.
        Utilities::dispachErrorWithResponse(*response, {});
        return;
    }
    Utilities::showPopupWithOkButtonWithText(response->successMessage(), this);
}

// Reached through the success pop-up alone; the blank-text and error pop-ups are not given this
// delegate.
void FeedbackViewController::alertViewDidDismissWithButtonIndex(UIAlertView&, int) {
    QLOG("alertViewCancel called");
    // Only this screen leaves: never one that was pushed over it meanwhile.
    if (auto* nav = navigationController(); nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(true);
}
