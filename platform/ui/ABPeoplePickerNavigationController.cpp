/*
 * Shows an address book's people in a table and, after one is chosen, that person's values in the
 * same table. Whether person_ is set decides which list is on show: the row count, the cell texts
 * and the meaning of a tap all follow it, so showPeople and showPerson change person_ and
 * valueRows_ together before they reload the table. A tap goes from the table through Rows to
 * selectRow, which consults the delegate. loadView builds the widgets; until then only the data
 * exists.
 */
#include "ABPeoplePickerNavigationController.h"

#include "DisplayText.h"

#include "UINavigationBar.h"
#include "UITableView.h"

#include "Log.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// Stands in for a missing label. A property other than e-mail and phone gives an empty title, so
// its row starts with the three spaces of the separator.
std::string propertyTitle(ABPropertyID property) {
    switch (property) {
    case kABPersonEmailProperty:
        //: A contact's value without a label of its own: an e-mail address.
        return QCoreApplication::translate("ABPeoplePickerNavigationController", "email")
            .toStdString();
    case kABPersonPhoneProperty:
        //: A contact's value without a label of its own: a phone number.
        return QCoreApplication::translate("ABPeoplePickerNavigationController", "phone")
            .toStdString();
    default:
        return "";
    }
}
} // namespace

/// Data source and delegate of the picker's one table, for both of its lists.
class ABPeoplePickerNavigationController::Rows : public UITableViewDataSource,
                                                 public UITableViewDelegate {
  public:
    explicit Rows(ABPeoplePickerNavigationController& picker) : picker_(picker) {}

    int tableViewNumberOfRowsInSection(UITableView&, int) override {
        return picker_.person_ ? static_cast<int>(picker_.valueRows_.size())
                               : static_cast<int>(picker_.people_.size());
    }

    std::unique_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const IndexPath& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier("PickerCell");
        if (!cell)
            cell = std::make_unique<UITableViewCell>(UITableViewCellStyle::Default, "PickerCell");
        if (picker_.person_) {
            const ValueRow& v = picker_.valueRows_[ip.row];
            // A phone number 123 without a label reads "phone   123"; with the label "work" it
            // reads "work   123".
            const std::string label = v.label.empty() ? propertyTitle(v.property) : v.label;
            cell->setText(label + "   " + v.value);
        } else {
            cell->setText(picker_.people_[static_cast<std::size_t>(ip.row)]->compositeName());
            cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        }
        return cell;
    }

    void tableViewDidSelectRowAtIndexPath(UITableView&, const IndexPath& ip) override {
        picker_.selectRow(ip.row);
    }

  private:
    ABPeoplePickerNavigationController& picker_;
};

ABPeoplePickerNavigationController::ABPeoplePickerNavigationController()
    : ABPeoplePickerNavigationController(ABAddressBook::create()) {}

// Rows only stores the reference to the picker, so it can be made while the picker is still under
// construction.
ABPeoplePickerNavigationController::ABPeoplePickerNavigationController(ABAddressBook addressBook)
    : book_(std::move(addressBook)), people_(book_.people()), rows_(std::make_unique<Rows>(*this)) {
    // By name as the user's language orders names (ä with a in German, after z in Swedish),
    // case aside; names alike keep the address book's order.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each name's sort key is worked out once, instead of collating two strings again at every
    // comparison.
    std::vector<std::pair<QCollatorSortKey, ABRecordRef>> keyed;
    keyed.reserve(people_.size());
    for (const ABRecordRef& person : people_)
        keyed.emplace_back(collator.sortKey(QString::fromStdString(person->compositeName())),
                           person);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        people_[i] = keyed[i].second;
    peopleItem_.setTitle(tr("All Contacts").toStdString());
    auto cancel =
        std::make_shared<UIBarButtonItem>(tr("Cancel").toStdString(), UIBarButtonItemStyle::Plain,
                                          [this](UIBarButtonItem&) { this->cancel(); });
    peopleItem_.setRightBarButtonItem(cancel);
    personItem_.setRightBarButtonItem(cancel);
}

// The table belongs to the widget tree and may outlive this object, while rows_ goes with it;
// clearing both pointers keeps the table from calling a destroyed Rows.
ABPeoplePickerNavigationController::~ABPeoplePickerNavigationController() {
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

// Takes effect at the next showPerson; rows already built for a person stay as they are.
void ABPeoplePickerNavigationController::setDisplayedProperties(
    std::vector<ABPropertyID> properties) {
    properties_ = std::move(properties);
}

void ABPeoplePickerNavigationController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("peoplePicker");
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new UINavigationBar(root);
    bar_->setBackAction([this] { showPeople(); });
    column->addWidget(bar_);
    table_ = new UITableView(root);
    table_->setObjectName("peoplePickerTable");
    // Must precede showPeople below, whose reload reads the rows through this object.
    table_->setDataSource(rows_.get());
    table_->setDelegate(rows_.get());
    column->addWidget(table_, 1);
    if (people_.empty()) {
        auto* empty = new QLabel(tr("No Contacts"), table_->viewport());
        empty->setObjectName("peoplePickerEmpty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setGeometry(0, 40, 320, 40);
    }
    setView(root);
    showPeople();
}

void ABPeoplePickerNavigationController::showPeople() {
    person_.reset();
    valueRows_.clear();
    // Before loadView there is no bar or table to update, so only the selection is cleared.
    if (!bar_)
        return;
    bar_->showItem(&peopleItem_, {}, false);
    table_->setAccessibleName(displayText(peopleItem_.title()));
    if (people_.empty())
        table_->setAccessibleDescription(tr("No Contacts"));
    table_->reloadData();
    table_->setContentOffset(0);
}

// Flattens the values into one row each, in the order of properties_: two phone numbers and one
// e-mail address give three rows. A property whose value is not an ABMultiValue gives none.
void ABPeoplePickerNavigationController::showPerson(ABRecordRef person) {
    person_ = std::move(person);
    valueRows_.clear();
    for (ABPropertyID property : properties_) {
        const ABPropertyValue value = ABRecordCopyValue(*person_, property);
        if (const auto* multi = std::get_if<ABMultiValue>(&value))
            for (const auto& e : multi->entries())
                valueRows_.push_back(ValueRow{property, e.identifier, e.label, e.value});
    }
    personItem_.setTitle(person_->compositeName());
    bar_->showItem(&personItem_, tr("All Contacts").toStdString(), true);
    table_->setAccessibleName(displayText(person_->compositeName()));
    table_->reloadData();
    table_->setContentOffset(0);
}

// A tap on a person opens that person's values unless a delegate answers no; a tap on a value is
// only reported, and the delegate's answer changes nothing here. Rows out of range are ignored.
void ABPeoplePickerNavigationController::selectRow(int row) {
    auto self = weak_from_this().lock(); // the delegate may release the picker
    auto* delegate = delegate_.get();
    if (!person_) {
        if (row < 0 || row >= static_cast<int>(people_.size()))
            return;
        ABRecordRef person = people_[static_cast<std::size_t>(row)];
        if (!delegate ||
            delegate->peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(*this,
                                                                                         person))
            if (!person_ && bar_) // the delegate may have dismissed or moved the picker
                showPerson(person);
        return;
    }
    if (row < 0 || row >= static_cast<int>(valueRows_.size()))
        return;
    // Copies, because the delegate may bring back the people list during the call, which clears
    // valueRows_ and person_.
    const ValueRow v = valueRows_[row];
    ABRecordRef person = person_;
    if (delegate)
        delegate
            ->peoplePickerNavigationControllerShouldContinueAfterSelectingPersonPropertyIdentifier(
                *this, person, v.property, v.identifier);
}

// With a delegate, closing the picker is left to it; without one the picker dismisses itself. self
// keeps a shared picker alive should the delegate let go of it during the call.
void ABPeoplePickerNavigationController::cancel() {
    auto self = weak_from_this().lock();
    if (auto* delegate = delegate_.get())
        delegate->peoplePickerNavigationControllerDidCancel(*this);
    else
        dismissModalViewControllerAnimated(true);
}
