/*
 * Builds a gift form for one tone and sends it to a single recipient. The address is typed or
 * taken from a contact picker; a picked value goes through the same address check as the text
 * being sent. Sending runs in one pass: check the tone and address, tag the address by kind, make
 * the request, then either keep the form for another try or store the sender's name and close.
 * That stored name fills the sender field the next time the form loads.
 */
#include "ShareViewController.h"

#include "ClientTexts.h"
#include "CommunicationManager.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "Utilities.h"
#include "UtilitiesUI.h"

#include "Log.h"
#include "UINavigationController.h"

#include <algorithm>

ShareViewController::ShareViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {
    setTitle(tr("Share").toStdString());
    addAction("addressBookButtonPress:", [this](QObject* s) { addressBookButtonPress(s); });
    addAction("sendShare:", [this](QObject* s) { sendShare(s); });
}

// An outlet may come back null, so later code tests each field before use; a missing field is sent
// as an empty string.
void ShareViewController::viewDidLoad() {
    toField_ = outlet<UITextField>("toField");
    fromField_ = outlet<UITextField>("fromField");
    messageField_ = outlet<UITextField>("messageField");
    // The sender is who sent last time.
    if (const auto& sender = Properties::sharedInstance().senderName(); sender && fromField_)
        fromField_->setText(*sender);
    // Return in any of the fields sends, as the Send button does.
    for (QLineEdit* field : std::initializer_list<QLineEdit*>{toField_, fromField_, messageField_})
        if (field)
            connect(field, &QLineEdit::returnPressed, this, [this] { sendShare(nullptr); });
}

void ShareViewController::addressBookButtonPress(QObject*) {
    auto picker = std::make_shared<ABPeoplePickerNavigationController>();
    picker->setPeoplePickerDelegate(this);
    // These are the two properties the selection callback accepts; one added here also needs a
    // branch there, or choosing it does nothing.
    picker->setDisplayedProperties({kABPersonEmailProperty, kABPersonPhoneProperty});
    presentModalViewController(picker, true);
}

// Choosing a person fills in nothing yet. Returning true lets the picker go on to that person's
// details, where a single value is chosen.
bool ShareViewController::peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
    ABPeoplePickerNavigationController&, const ABRecordRef& person) {
    QLOG("person is %s", person ? person->compositeName().c_str() : "");
    return true;
}

// Every path returns false, so the picker takes no default action on the value. A property of
// another kind returns before the dismissal and leaves the picker open; an email or phone closes
// it even when the value is refused.
bool ShareViewController::
    peoplePickerNavigationControllerShouldContinueAfterSelectingPersonPropertyIdentifier(
        ABPeoplePickerNavigationController&, const ABRecordRef& person, ABPropertyID property,
        ABMultiValueIdentifier identifier) {
    QLOG("selected %d %d", property, identifier);
    if (!person)
        return false;
    std::string text;
    if (property == kABPersonEmailProperty) {
        text = stringValueForPerson(*person, property, identifier);
        QLOG("email %s", text.c_str());
    } else if (property == kABPersonPhoneProperty) {
        text = stringValueForPerson(*person, property, identifier);
        QLOG("phone %s", text.c_str());
        text = phoneNumberForRecipient(std::move(text));
    } else {
        return false;
    }
    // A contact's value that is not one address stays out of the form.
    const std::optional<std::string> problem = Utilities::recipientAddressProblem(text);
    if (toField_ && !problem)
        toField_->setText(text);
    dismissModalViewControllerAnimated(true);
    if (problem)
        Utilities::showPopupWithOkButtonWithText(
            //: %1 says what is wrong with the contact's address.
            tr("This contact's address cannot be used. %1")
                .arg(QString::fromStdString(ClientTexts::translated(*problem)))
                .toStdString());
    return false;
}

void ShareViewController::peoplePickerNavigationControllerDidCancel(
    ABPeoplePickerNavigationController&) {
    dismissModalViewControllerAnimated(true);
}

// Reads a property in either of its two shapes. The invalid identifier means a single value,
// expected to be a plain string; any other identifier picks one entry of a multi-value. A shape
// that does not match, or an entry without a value, gives an empty string.
std::string ShareViewController::stringValueForPerson(const ABPerson& person, ABPropertyID property,
                                                      ABMultiValueIdentifier identifier) {
    ABPropertyValue value = ABRecordCopyValue(person, property);
    if (identifier == kABMultiValueInvalidIdentifier) {
        if (auto* text = std::get_if<std::string>(&value))
            return *text;
        return {};
    }
    auto* values = std::get_if<ABMultiValue>(&value);
    if (!values)
        return {};
    const int index = ABMultiValueGetIndexForIdentifier(*values, identifier);
    return ABMultiValueCopyValueAtIndex(*values, index).value_or("");
}

// Drops parentheses first, then turns each remaining space into a hyphen: "(555) 123 4567" becomes
// "555 123 4567", then "555-123-4567". Other characters stay as they are.
std::string ShareViewController::phoneNumberForRecipient(std::string phone) {
    phone.erase(std::remove(phone.begin(), phone.end(), ')'), phone.end());
    phone.erase(std::remove(phone.begin(), phone.end(), '('), phone.end());
    std::replace(phone.begin(), phone.end(), ' ', '-');
    return phone;
}

std::string ShareViewController::recipientText(const std::string& to) {
    return to + (to.find('@') != std::string::npos ? "|0|" : "|3|");
}

void ShareViewController::sendShare(QObject*) {
    if (!toneId_) {
        Utilities::showPopupWithOkButtonWithText(
            tr("An error has occured.\nPlease try again.").toStdString());
        if (auto* nav = navigationController())
            nav->popViewControllerAnimated(true);
        return;
    }
    const std::string address = toField_ ? toField_->textString() : std::string();
    if (auto problem = Utilities::recipientAddressProblem(address)) {
        // Nothing is sent: the gift would go to others than the one recipient shown.
        Utilities::showPopupWithOkButtonWithText(*problem);
        return;
    }
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    const std::string to = recipientText(address);
    // The reply is the return value, so the steps below run only once the request has ended.
    auto reply = CommunicationManager::giftRequestWithImageId(
        {.imageId = toneId_,
         .from = fromField_ ? fromField_->textString() : std::string(),
         .to = to,
         .message = messageField_ ? messageField_->textString() : std::string(),
         .forDownload = true,
         .renderText = renderText_});
    // Comes before the error check so that the loading view goes away on failure as well as on
    // success.
    if (app)
        app->hideLoading();
    if (reply->hasError()) {
        // Everything typed stays for another try.
        Utilities::dispachErrorWithResponse(*reply);
        return;
    }
    Utilities::showPopupWithOkButtonWithText(reply->text());
    // Reached only after a successful send, so a failed try leaves the remembered name unchanged.
    if (fromField_) {
        Properties& store = Properties::sharedInstance();
        store.setSenderName(fromField_->textString());
        store.saveSenderName();
    }
    // Sent: the form closes rather than invite the same gift twice.
    if (auto* nav = navigationController(); nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(true);
}
