/*
 * Drives the people picker in a real window, with vCards in a temporary directory taking the place
 * of the user's contacts. The screen that presents the picker is also its delegate and logs each
 * callback as a string, so a test taps rows and then checks both the table and the log. The
 * contacts redirection is global: it is set before a picker is created and undone before the
 * directory is removed.
 */
#include "ABPeoplePickerNavigationController.h"
#include "UINavigationBar.h"
#include "UITableView.h"
#include "UIWindow.h"
#include "UiTestSupport.h"

#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// The delegate under test control: continueAfterPerson decides whether a tapped person is opened,
// while picking a value or cancelling makes this screen dismiss the picker itself.
struct PickerScreen : UIViewController, ABPeoplePickerNavigationControllerDelegate {
    std::vector<std::string> calls;
    bool continueAfterPerson = true;
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
        ABPeoplePickerNavigationController&, const ABRecordRef& person) override {
        calls.push_back("person " + person->compositeName());
        return continueAfterPerson;
    }
    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPersonPropertyIdentifier(
        ABPeoplePickerNavigationController&, const ABRecordRef& person, ABPropertyID property,
        ABMultiValueIdentifier identifier) override {
        // The identifier is not a position, so it is turned into an index first. The copied value
        // is kept in `v` because `multi` refers into it.
        const ABPropertyValue v = ABRecordCopyValue(*person, property);
        const auto& multi = std::get<ABMultiValue>(v);
        calls.push_back("value " + std::to_string(property) + " " +
                        *multi.valueAtIndex(multi.indexForIdentifier(identifier)));
        dismissModalViewControllerAnimated(true);
        // The screen has already dealt with the choice, so the picker is told not to go on with
        // it.
        return false;
    }
    void peoplePickerNavigationControllerDidCancel(ABPeoplePickerNavigationController&) override {
        calls.push_back("cancel");
        dismissModalViewControllerAnimated(true);
    }
};

class PeoplePickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UiTest::application();
        // The process id keeps test runs at the same time from sharing, and deleting, each other's
        // cards.
        dir = std::filesystem::temp_directory_path() /
              ("quilloras-picker-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "zed.vcf") << "BEGIN:VCARD\nVERSION:3.0\nFN:Zed\nTEL:1\nEND:VCARD\n";
        std::ofstream(dir / "mia.vcf")
            << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Mia\r\nTEL;TYPE=cell:(555) 123 4567\r\n"
               "EMAIL:mia@home.test\r\nTEL;TYPE=work:555 000\r\nEMAIL:mia@\r\n "
               "work.test\r\nEND:VCARD\r\n";
        std::ofstream(dir / "bad.vcf") << "BEGIN:VCARD\nFN:no version\n";
        ABAddressBook::redirectContactsDirectory(dir);
        screen = std::make_shared<PickerScreen>();
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        picker = std::make_shared<ABPeoplePickerNavigationController>();
        picker->setPeoplePickerDelegate(screen.get());
        screen->presentModalViewController(picker, true);
        UiTest::processEvents();
    }
    void TearDown() override {
        // The redirection outlives the fixture, so it is undone first; the address book is then
        // never left pointing at a removed directory.
        ABAddressBook::redirectContactsDirectory(std::nullopt);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    UIWindow window;
    std::shared_ptr<PickerScreen> screen;
    std::shared_ptr<ABPeoplePickerNavigationController> picker;
};

TEST_F(PeoplePickerTest, ListsPeopleThenTheirAddressesBeforeTheirNumbers) {
    UITableView& table = *picker->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 2) << "the damaged card is left out";
    // Zed's card was written first, so this order comes from sorting by name.
    EXPECT_EQ(UiTest::rowText(table, {0, 0}), "Mia");
    EXPECT_EQ(UiTest::rowText(table, {0, 1}), "Zed");

    ASSERT_TRUE(UiTest::tapRow(table, {0, 0}));
    EXPECT_EQ(screen->calls, std::vector<std::string>{"person Mia"});
    // The card holds number, address, number, address. The rows group them by property, addresses
    // first, and keep the card's order within each group.
    ASSERT_EQ(picker->valueRows().size(), 4u);
    const auto& rows = picker->valueRows();
    EXPECT_EQ(rows[0].value, "mia@home.test");
    EXPECT_EQ(rows[1].value, "mia@work.test");
    EXPECT_EQ(rows[2].value, "(555) 123 4567");
    EXPECT_EQ(rows[3].value, "555 000");
    EXPECT_EQ(rows[0].property, kABPersonEmailProperty);
    EXPECT_EQ(rows[2].property, kABPersonPhoneProperty);
    EXPECT_NE(UiTest::rowText(table, {0, 2}).find("(555) 123 4567"), std::string::npos);

    // Row 2 is the first number. The delegate gets only property and identifier, so the logged
    // text also shows that the pair leads back to the tapped value.
    ASSERT_TRUE(UiTest::tapRow(table, {0, 2}));
    EXPECT_EQ(screen->calls.back(),
              "value " + std::to_string(kABPersonPhoneProperty) + " (555) 123 4567");
    // Lets the dismissal started in the callback finish before the modal controller is checked.
    UiTest::processEvents();
    EXPECT_EQ(screen->modalViewController(), nullptr);
}

TEST_F(PeoplePickerTest, PersonRefusedStaysOnThePeopleAndCancelTellsTheDelegate) {
    screen->continueAfterPerson = false;
    // Row 1 is Zed. The refusal must leave the list of people in place, which the later tap on Mia
    // in the same table depends on.
    ASSERT_TRUE(UiTest::tapRow(*picker->tableView(), {0, 1}));
    EXPECT_EQ(picker->shownPerson(), nullptr);
    // Changed while the picker is already on screen; it must apply to the next person opened,
    // leaving two of Mia's four values.
    picker->setDisplayedProperties({kABPersonPhoneProperty});
    screen->continueAfterPerson = true;
    ASSERT_TRUE(UiTest::tapRow(*picker->tableView(), {0, 0}));
    ASSERT_EQ(picker->valueRows().size(), 2u) << "only the displayed property";
    EXPECT_EQ(picker->valueRows()[0].value, "(555) 123 4567");

    auto* cancel = picker->view()->findChild<QPushButton*>("navigationRightButton");
    ASSERT_NE(cancel, nullptr);
    UiTest::tap(cancel);
    EXPECT_EQ(screen->calls.back(), "cancel");
    UiTest::processEvents();
    EXPECT_EQ(screen->modalViewController(), nullptr);
}

TEST_F(PeoplePickerTest, ADelegateThatHasGoneIsNotToldAndCancelDismissesThePicker) {
    auto other = std::make_unique<PickerScreen>();
    picker->setPeoplePickerDelegate(other.get());
    // The picker was given a plain pointer and has to notice by itself that the delegate is gone.
    // With nobody to ask, it opens the person and, on cancel, closes itself.
    other.reset();
    ASSERT_TRUE(UiTest::tapRow(*picker->tableView(), {0, 1}));
    EXPECT_NE(picker->shownPerson(), nullptr) << "no delegate to refuse: the person is shown";
    UiTest::tap(picker->view()->findChild<QPushButton*>("navigationRightButton"));
    UiTest::processEvents();
    // The screen presents the picker but is no longer its delegate, so it must not be told
    // instead.
    EXPECT_TRUE(screen->calls.empty());
    EXPECT_EQ(screen->modalViewController(), nullptr);
}

} // namespace

// The people in the order of the user's language: in German "Ä" goes with "A", in Swedish
// after "Z"; upper and lower case make no difference.
TEST(PeoplePickerOrderTest, PeopleInTheOrderOfTheUsersLanguage) {
    UiTest::application();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quilloras-picker-order-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const char* name : {"Zora", "\xC3\x84rger", "adam", "Bea", "\xC3\xB6zil"})
        std::ofstream(dir / ("p" + std::to_string(n++) + ".vcf"))
            << "BEGIN:VCARD\nVERSION:3.0\nFN:" << name << "\nTEL:1\nEND:VCARD\n";
    ABAddressBook::redirectContactsDirectory(dir);
    struct Case {
        const char* locale;
        std::vector<std::string> order;
    };
    // Neither order can arise by accident. The files are numbered in the order Zora, Ärger, adam,
    // Bea, özil, and sorting by bytes would give Bea, Zora, adam, Ärger, özil, with capitals first
    // and the c3 lead bytes last.
    const Case cases[] = {
        {"de_DE", {"adam", "\xC3\x84rger", "Bea", "\xC3\xB6zil", "Zora"}},
        {"sv_SE", {"adam", "Bea", "Zora", "\xC3\x84rger", "\xC3\xB6zil"}},
    };
    // A default-constructed QLocale holds the current default, which is put back after the loop so
    // that later tests keep their locale.
    const QLocale before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Set before the picker is created, and each case gets a new window and picker, so no list
        // sorted for the previous language is reused.
        QLocale::setDefault(QLocale(c.locale));
        UIWindow window;
        auto picker = std::make_shared<ABPeoplePickerNavigationController>();
        window.setRootViewController(picker);
        window.makeKeyAndVisible();
        UiTest::processEvents();
        UITableView& table = *picker->tableView();
        ASSERT_EQ(table.numberOfRowsInSection(0), 5);
        std::vector<std::string> shown;
        for (int row = 0; row < 5; ++row)
            shown.push_back(UiTest::rowText(table, {0, row}));
        EXPECT_EQ(shown, c.order);
    }
    QLocale::setDefault(before);
    ABAddressBook::redirectContactsDirectory(std::nullopt);
    std::filesystem::remove_all(dir);
}
