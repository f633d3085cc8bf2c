#pragma once

#include "ABAddressBook.h"
#include "PopupDelegate.h"
#include "UINavigationItem.h"
#include "UIViewController.h"

#include <memory>
#include <vector>

class ABPeoplePickerNavigationController;
class UINavigationBar;
class UITableView;

/// Told what the user picked in the contact picker. All calls come on the UI thread.
class ABPeoplePickerNavigationControllerDelegate {
  public:
    virtual ~ABPeoplePickerNavigationControllerDelegate() = default;
    /// A person was chosen; answer true to show the person's values.
    virtual bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
        ABPeoplePickerNavigationController& peoplePicker, const ABRecordRef& person) = 0;
    /// One value of the person was chosen; answer false to stay (the picker takes no action of
    /// its own either way; the delegate dismisses it).
    virtual bool
    peoplePickerNavigationControllerShouldContinueAfterSelectingPersonPropertyIdentifier(
        ABPeoplePickerNavigationController& peoplePicker, const ABRecordRef& person,
        ABPropertyID property, ABMultiValueIdentifier identifier) = 0;
    virtual void
    peoplePickerNavigationControllerDidCancel(ABPeoplePickerNavigationController& peoplePicker) = 0;
};

/// The contact picker: the people of the address book by name, then the chosen person's
/// values of the displayed properties, each property's values together and the properties in
/// the order given (e-mail addresses, then phone numbers, by default). Presented modally by a
/// screen (presentModalViewController), dismissed by its delegate.
class ABPeoplePickerNavigationController : public UIViewController {
    Q_OBJECT
  public:
    /// Reads the address book now (ABAddressBook::create()).
    ABPeoplePickerNavigationController();
    explicit ABPeoplePickerNavigationController(ABAddressBook addressBook);
    ~ABPeoplePickerNavigationController() override;

    /// Not owned: a delegate that is a QObject (a screen) is watched and no longer told once
    /// it has gone; any other must outlive the picker or set nullptr.
    void setPeoplePickerDelegate(ABPeoplePickerNavigationControllerDelegate* delegate) {
        delegate_.set(delegate);
    }
    void setDisplayedProperties(std::vector<ABPropertyID> properties);
    const std::vector<ABPropertyID>& displayedProperties() const { return properties_; }
    const ABAddressBook& addressBook() const { return book_; }

    /// The person whose values are shown; nullptr while the people are listed.
    const ABRecordRef& shownPerson() const { return person_; }
    /// One row of the values list: which property and value it is.
    struct ValueRow {
        ABPropertyID property;
        ABMultiValueIdentifier identifier;
        std::string label;
        std::string value;
    };
    const std::vector<ValueRow>& valueRows() const { return valueRows_; }

    /// The list on screen (people, or the person's values).
    UITableView* tableView() const { return table_; }
    /// Back from a person to the people; Cancel tells the delegate.
    void showPeople();
    void cancel();

    void loadView() override;

  private:
    class Rows;
    friend class Rows;
    void selectRow(int row);
    void showPerson(ABRecordRef person);

    ABAddressBook book_;
    std::vector<ABRecordRef> people_; // the book's people in the order of the user's language
    std::vector<ABPropertyID> properties_{kABPersonEmailProperty, kABPersonPhoneProperty};
    PopupDelegate<ABPeoplePickerNavigationControllerDelegate> delegate_;
    ABRecordRef person_;
    std::vector<ValueRow> valueRows_;
    UINavigationItem peopleItem_;
    UINavigationItem personItem_;
    UINavigationBar* bar_ = nullptr;
    UITableView* table_ = nullptr;
    std::unique_ptr<Rows> rows_;
};
