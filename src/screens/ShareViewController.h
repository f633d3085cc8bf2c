#pragma once

#include "ABPeoplePickerNavigationController.h"
#include "UITextField.h"
#include "UIViewController.h"

#include <memory>
#include <optional>
#include <string>

/// Sends an item to a friend: the recipient (an e-mail address or a phone number, typed or
/// picked from the address book), the sender's name and a message.
class ShareViewController : public UIViewController,
                            public ABPeoplePickerNavigationControllerDelegate {
    Q_OBJECT
  public:
    explicit ShareViewController(std::string nibName);

    static std::shared_ptr<ShareViewController> create(std::string nibName) {
        return std::make_shared<ShareViewController>(std::move(nibName));
    }

    void viewDidLoad() override;

    /// Opens the contact picker on the e-mail addresses and phone numbers.
    void addressBookButtonPress(QObject* sender = nullptr);
    /// Sends the gift with the fields as they stand.
    void sendShare(QObject* sender = nullptr);

    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
        ABPeoplePickerNavigationController& peoplePicker, const ABRecordRef& person) override;
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPersonPropertyIdentifier(
        ABPeoplePickerNavigationController& peoplePicker, const ABRecordRef& person,
        ABPropertyID property, ABMultiValueIdentifier identifier) override;
    void peoplePickerNavigationControllerDidCancel(
        ABPeoplePickerNavigationController& peoplePicker) override;

    /// The text of one contact value: the property itself for the identifier -1, else the
    /// value of the multi-value property with that identifier; empty when there is none.
    static std::string stringValueForPerson(const ABPerson& person, ABPropertyID property,
                                            ABMultiValueIdentifier identifier);
    /// A phone number as the server takes it: without "(" and ")", spaces turned into "-".
    static std::string phoneNumberForRecipient(std::string phone);
    /// The recipient entry: the text, then "|0|" for an e-mail address (any "@"), else "|3|".
    static std::string recipientText(const std::string& to);

    const std::optional<std::string>& toneId() const { return toneId_; }
    void setToneId(std::optional<std::string> toneId) { toneId_ = std::move(toneId); }
    /// The personal text the user wrote on a picture, sent with it so the friend gets the
    /// picture as it was made; empty for everything else.
    const std::string& renderText() const { return renderText_; }
    void setRenderText(std::string renderText) { renderText_ = std::move(renderText); }
    UITextField* toField() const { return toField_; }
    UITextField* fromField() const { return fromField_; }
    UITextField* messageField() const { return messageField_; }

  private:
    UITextField* toField_ = nullptr;
    UITextField* fromField_ = nullptr;
    UITextField* messageField_ = nullptr;
    std::optional<std::string> toneId_;
    std::string renderText_;
};
