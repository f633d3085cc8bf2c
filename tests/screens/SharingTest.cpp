/*
 * Checks how a tone picked in the client becomes a gift request, number 136, and what the user
 * sees on the way. One route runs from a favourite's plus button or a list's send button to the
 * stored e-mail address, through a confirmation or the address prompt. The other is the share
 * form, with a typed recipient or one picked from the contacts. The tests press the real controls,
 * then compare the parameters the loopback server received with the alerts and files left behind.
 * Replies for the start-up and the lists have to be registered before launch(), which returns only
 * after the start-up exchange.
 */
#include "ScreensTest.h"

#include "CatalogueReplies.h"

#include "ChangeEmailPromptDelegate.h"
#include "EMailPromptViewController.h"
#include "FavoriteListViewDelegate.h"
#include "ListViewController.h"
#include "ShareViewController.h"
#include "UICustomButton.h"

#include "ABPeoplePickerNavigationController.h"
#include "UIBarButtonItem.h"
#include "UITextField.h"

#include <fstream>

using namespace replies;

// Adds the replies that the sharing routes have in common: a gift that succeeds, and a short tone
// for rows that get played. A test that needs another outcome registers its own reply for the same
// request.
class SharingTest : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        server_.on(136, gift("On its way"));
        server_.on(2, toneDownload(wave(0.2)));
    }

    /// Launches, opens the favourites (sendback id 9) holding three tones.
    ListViewController* openFavourites(int command = 4) {
        // The command chooses the kind of list: the tests expect 4 to ask with wishlist=1 and 59
        // with wishlist=0. Both load through request 5, and the favourites are the first root row,
        // which openRootRow() taps by default.
        server_.on(0, initial({{command, "Favourites", 9}}));
        server_.on(5, tonePage({{"fav-0", "Zero"}, {"fav-1", "One"}, {"fav-2", "Two"}}));
        launch();
        return openRootRow();
    }

    // Scrolls first so that the table has a cell for the row. The result is null when there is no
    // cell or its accessory is not this kind of button.
    static UICustomButton* plusButton(ListViewController& list, int row) {
        UITableView& table = *list.uiTableView();
        table.scrollToRowAtIndexPath({0, row}, UITableViewScrollPosition::Middle, false);
        UITableViewCell* cell = table.cellForRowAtIndexPath({0, row});
        return cell ? qobject_cast<UICustomButton*>(cell->accessoryView()) : nullptr;
    }

    // Goes through key events and not setText, so the field reacts as it does to a user. Clearing
    // first removes an address the prompt may already show, and Return is what submits the prompt.
    static void typeAndReturn(UITextField& field, const QString& text) {
        field.setFocus();
        field.clear();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
    }
};

TEST_F(SharingTest, FavouritesSendThePressedRowsToneToTheStoredAddress) {
    // The unnamed stream closes at the end of the statement, so the address is on disk before the
    // client launches. A stored address makes "Download It" ask for confirmation instead of
    // opening the prompt.
    std::ofstream(root_ / "documents" / "emailFile.txt") << "ann@example.org";
    auto* list = openFavourites();
    ASSERT_NE(list, nullptr);
    auto fav = server_.received(5);
    ASSERT_EQ(fav.size(), 1u);
    // The sendback id 9 from the start-up reply comes back as the refid of the list request.
    EXPECT_EQ(fav[0].param("refid"), "9");
    EXPECT_EQ(fav[0].param("wishlist"), "1");
    ASSERT_NE(dynamic_cast<FavoriteListViewDelegate*>(list->listDelegate()), nullptr);
    UITableView& table = *list->uiTableView();
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1})->text(), "One");
    EXPECT_FALSE(table.cellForRowAtIndexPath({0, 1})->image().isNull());

    UICustomButton* plus = plusButton(*list, 2);
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->size(), QSize(40, 30));
    // The middle of the 40 by 30 button.
    QTest::mouseClick(plus, Qt::LeftButton, {}, QPoint(20, 15));
    auto sheet = topSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Download It");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Share It");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->actionSheetStyle(), UIActionSheetStyle::BlackTranslucent);
    // Back is disabled while the sheet is up and enabled again by any answer, Cancel included, so
    // the list cannot be left with a question open.
    EXPECT_FALSE(list->navigationItem().backBarButtonItem()->isEnabled());

    // Playing another row meanwhile does not change the item the answers refer to.
    tapRow(table, {0, 0});
    settle();
    // Row 0 was tapped after the sheet opened for row 2. The gift below must still carry fav-2, so
    // the item is fixed when plus is pressed and not when the sheet is answered.
    sheet->pressButtonAtIndex(0);
    EXPECT_TRUE(list->navigationItem().backBarButtonItem()->isEnabled());
    auto confirm = topAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->message(), "Send tone to: ann@example.org?");
    EXPECT_EQ(confirm->buttonTitleAtIndex(0), "Change");
    EXPECT_EQ(confirm->buttonTitleAtIndex(1), "Send");

    confirm->pressButtonAtIndex(1);
    settle();
    auto gifts = server_.received(136);
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0].param("imageid"), "fav-2");
    EXPECT_EQ(gifts[0].param("from"), "You");
    // The recipient is followed by a kind between bars: 0 for one with an at sign, 3 for one
    // without. The share form uses the same format.
    EXPECT_EQ(gifts[0].param("to"), "ann@example.org|0|");
    EXPECT_EQ(gifts[0].param("msg"), "Quilloras.");
    EXPECT_EQ(gifts[0].param("fordownload"), "true");
    auto done = topAlert();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->message(), "On its way");
    EXPECT_EQ(done->buttonTitleAtIndex(0), "OK");
}

// Index 2 is Cancel: no screen is pushed, no alert appears and no gift is sent.
TEST_F(SharingTest, OwnItemsAskWithTheWishlistFlagOffAndCancelOnlyReenablesTheBar) {
    auto* list = openFavourites(59);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(server_.received(5).size(), 1u);
    EXPECT_EQ(server_.received(5)[0].param("wishlist"), "0");
    QTest::mouseClick(plusButton(*list, 0), Qt::LeftButton, {}, QPoint(20, 15));
    auto sheet = topSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->pressButtonAtIndex(2);
    settle();
    EXPECT_TRUE(list->navigationItem().backBarButtonItem()->isEnabled());
    EXPECT_EQ(nav().viewControllers().size(), 2u);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_TRUE(server_.received(136).empty());
}

// Uses row 1 for the first answer and row 2 for the second, so an item left over from the earlier
// press would show up as the wrong tone id.
TEST_F(SharingTest, FavouritesShareItAndChangeOpenTheirScreensForThePressedRow) {
    std::ofstream(root_ / "documents" / "emailFile.txt") << "ann@example.org";
    auto* list = openFavourites();
    ASSERT_NE(list, nullptr);

    QTest::mouseClick(plusButton(*list, 1), Qt::LeftButton, {}, QPoint(20, 15));
    ASSERT_NE(topSheet(), nullptr);
    topSheet()->pressButtonAtIndex(1);
    auto* share = waitForTop<ShareViewController>();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->toneId(), "fav-1");
    nav().popViewControllerAnimated(false);
    // The list has to be back on top before its next plus button is pressed.
    ASSERT_TRUE(waitUntil([&] { return nav().topViewController() == list; }));

    QTest::mouseClick(plusButton(*list, 2), Qt::LeftButton, {}, QPoint(20, 15));
    ASSERT_NE(topSheet(), nullptr);
    topSheet()->pressButtonAtIndex(0);
    ASSERT_NE(topAlert(), nullptr);
    topAlert()->pressButtonAtIndex(0);
    auto* prompt = waitForTop<EMailPromptViewController>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->toneId(), "fav-2");
    // Opening the share form or the prompt sends nothing by itself; a gift leaves only when one of
    // them is submitted.
    EXPECT_TRUE(server_.received(136).empty());
}

TEST_F(SharingTest, TheEmailPromptStoresTheAddressAndSends) {
    // No address stored: "Download It" opens the prompt at once.
    auto* list = openFavourites();
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(plusButton(*list, 1), Qt::LeftButton, {}, QPoint(20, 15));
    ASSERT_NE(topSheet(), nullptr);
    topSheet()->pressButtonAtIndex(0);
    auto* prompt = waitForTop<EMailPromptViewController>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title(), "Input E-Mail");
    EXPECT_EQ(prompt->toneId(), "fav-1");
    ASSERT_NE(prompt->EMailAddress(), nullptr);
    EXPECT_TRUE(prompt->EMailAddress()->isFirstResponder());

    // The leading blank is deliberate input: the file, the shared properties and the request must
    // all hold the address exactly as typed, with nothing trimmed.
    typeAndReturn(*prompt->EMailAddress(), " bob@example.org");
    settle();
    EXPECT_EQ(readFile(root_ / "documents" / "emailFile.txt"), " bob@example.org");
    EXPECT_EQ(Properties::sharedInstance().emailAddress(), " bob@example.org");
    auto gifts = server_.received(136);
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0].param("imageid"), "fav-1");
    // The prompt sends with its own sender and message, unlike the confirmed route, which uses
    // "You" and "Quilloras.".
    EXPECT_EQ(gifts[0].param("from"), "tones@quilloras.example");
    EXPECT_EQ(gifts[0].param("to"), " bob@example.org|0|");
    EXPECT_EQ(gifts[0].param("msg"), "Here is the item you picked in Quilloras.");
    EXPECT_EQ(gifts[0].param("fordownload"), "true");
    // The prompt closes itself after sending, leaving the root and the favourites. The server's
    // answer stays up as an alert over them.
    EXPECT_TRUE(waitUntil([this] { return nav().viewControllers().size() == 2; }));
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->message(), "On its way");
}

TEST_F(SharingTest, TheListScreensSendAsksToConfirmAndChangeOpensThePromptForTheSameTone) {
    server_.on(4, tonePage({{"cat-0", "Zero"}, {"cat-1", "One"}}));
    server_.on(0, initial({{1, "Ringtones", 7}}));
    launch();
    auto* root = waitForTop<ListViewController>();
    ASSERT_NE(root, nullptr);
    tapRow(*root->uiTableView(), {0, 0});
    waitUntil([this] { return nav().viewControllers().size() == 2; });
    auto* list = waitForTop<ListViewController>();
    ASSERT_NE(list, nullptr);

    // Without an address the panel's send button opens the prompt.
    tapRow(*list->uiTableView(), {0, 1});
    settle();
    list->downloadButtonPressed();
    auto* prompt = waitForTop<EMailPromptViewController>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->toneId(), "cat-1");
    typeAndReturn(*prompt->EMailAddress(), "first@example.org");
    ASSERT_TRUE(waitUntil([this] { return nav().viewControllers().size() == 2; }));
    // Closes the "On its way" alert. topAlert() returns the last visible one, so a leftover could
    // be mistaken for the next confirmation.
    topAlert()->pressButtonAtIndex(0);
    settle();

    // With one, it asks; "Change" opens the prompt again for the same tone, and the new
    // address is stored and used.
    list->downloadButtonPressed();
    auto confirm = topAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->message(), "Send tone to: first@example.org?");
    confirm->pressButtonAtIndex(0);
    prompt = waitForTop<EMailPromptViewController>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->toneId(), "cat-1");
    typeAndReturn(*prompt->EMailAddress(), "second@example.org");
    settle();
    EXPECT_EQ(readFile(root_ / "documents" / "emailFile.txt"), "second@example.org");
    // The server keeps every gift since the start of the test, so the one sent after "Change" is
    // at index 1 and the one sent by "Send" at index 2.
    auto gifts = server_.received(136);
    ASSERT_EQ(gifts.size(), 2u);
    EXPECT_EQ(gifts[1].param("to"), "second@example.org|0|");
    EXPECT_EQ(gifts[1].param("imageid"), "cat-1");
    ASSERT_TRUE(waitUntil([this] { return nav().viewControllers().size() == 2; }));
    topAlert()->pressButtonAtIndex(0);

    // "Send" sends straight to the stored address.
    list->downloadButtonPressed();
    ASSERT_NE(topAlert(), nullptr);
    topAlert()->pressButtonAtIndex(1);
    settle();
    ASSERT_EQ(server_.received(136).size(), 3u);
    EXPECT_EQ(server_.received(136)[2].param("to"), "second@example.org|0|");
}

// Pushes the share form directly, so these tests need no favourites list or action sheet. The
// contacts come from files in the redirected contacts directory.
class ShareScreenTest : public SharingTest {
  protected:
    /// The share screen pushed over the root list, as "Share It" does.
    ShareViewController* openShare(std::optional<std::string> toneId) {
        // An empty root list is enough here. The stack is then the root plus the form, so a form
        // that closes leaves a size of 1.
        server_.on(0, initial({}));
        launch();
        waitForTop<ListViewController>();
        return pushShare(std::move(toneId));
    }
    // The tone id is set before the push, so the form has it when it appears; nullopt stands for a
    // form opened without an item. Calling this again needs a launched client but no second
    // launch.
    ShareViewController* pushShare(std::optional<std::string> toneId) {
        auto share = ShareViewController::create("ShareView");
        share->setToneId(std::move(toneId));
        nav().pushViewController(share, false);
        return waitForTop<ShareViewController>();
    }

    // Has to run before the address book is opened, so that the picker finds the contact.
    void writeContact(const std::string& name, const std::string& vcard) {
        std::ofstream(root_ / "contacts" / (name + ".vcf")) << vcard;
    }

    // The wait's result is not checked, because a picker that never came gives a null cast, which
    // the callers assert on. Settling lets its rows load before they are tapped.
    ABPeoplePickerNavigationController* picker(ShareViewController& share) {
        waitUntil([&] { return share.modalViewController() != nullptr; });
        settle();
        return dynamic_cast<ABPeoplePickerNavigationController*>(share.modalViewController());
    }
};

TEST_F(ShareScreenTest, RecipientKindsFollowTheAtSignAndASentFormClosesRememberingTheSender) {
    ASSERT_NE(openShare("tone-5"), nullptr);
    // The first form only serves to launch the client. It is popped so that each case can push a
    // fresh one over the root list.
    nav().popViewControllerAnimated(false);
    // An at sign anywhere is enough for kind 0, as "odd@" shows. Anything else counts as kind 3,
    // even an empty field, which is still sent as "|3|".
    struct Case {
        const char* to;
        const char* sent;
    } cases[] = {
        {"friend@example.org", "friend@example.org|0|"},
        {"555-123-4567", "555-123-4567|3|"},
        {"odd@", "odd@|0|"},
        {"", "|3|"},
    };
    std::string lastSender;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // Forgets the gifts of earlier cases, so each round expects exactly one.
        server_.clear();
        auto* share = pushShare("tone-5");
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(share->fromField()->textString(), lastSender);
        share->toField()->setText(std::string(c.to));
        share->fromField()->setText(std::string("Ann ") + c.to);
        share->messageField()->setText(std::string("Listen!"));
        QTest::mouseClick(share->outlet<QWidget>("sendButton"), Qt::LeftButton);
        settle();
        auto gifts = server_.received(136);
        ASSERT_EQ(gifts.size(), 1u);
        EXPECT_EQ(gifts[0].param("to"), c.sent);
        EXPECT_EQ(gifts[0].param("imageid"), "tone-5");
        EXPECT_EQ(gifts[0].param("from"), std::string("Ann ") + c.to);
        EXPECT_EQ(gifts[0].param("msg"), "Listen!");
        EXPECT_EQ(gifts[0].param("fordownload"), "true");
        ASSERT_NE(topAlert(), nullptr);
        EXPECT_EQ(topAlert()->message(), "On its way");
        topAlert()->pressButtonAtIndex(0);
        // Sent: the form is gone, and its sender is kept for the next one.
        waitUntil([&] { return top<ListViewController>() != nullptr && !nav().isInTransition(); });
        EXPECT_EQ(top<ShareViewController>(), nullptr);
        lastSender = std::string("Ann ") + c.to;
        EXPECT_EQ(readFile(root_ / "documents" / "senderName.txt"), lastSender);
    }
}

// "(555) 123 4567" arrives in the field as "555-123-4567": the brackets go and each remaining
// space becomes a hyphen. Without an at sign it is then sent as kind 3.
TEST_F(ShareScreenTest, APickedPhoneNumberLosesItsBracketsAndSpaces) {
    writeContact("ann", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Archer\r\nN:Archer;Ann;;;\r\n"
                        "EMAIL;TYPE=home:ann@example.org\r\nTEL;TYPE=cell:(555) 123 4567\r\n"
                        "END:VCARD\r\n");
    auto* share = openShare("tone-5");
    ASSERT_NE(share, nullptr);
    QTest::mouseClick(share->outlet<QWidget>("addressBookButton"), Qt::LeftButton);
    auto* pick = picker(*share);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->displayedProperties(),
              (std::vector<ABPropertyID>{kABPersonEmailProperty, kABPersonPhoneProperty}));
    // Picking takes two taps in the same table: the first chooses the person, after which the rows
    // are that person's values. The e-mail is row 0 and the phone row 1.
    tapRow(*pick->tableView(), {0, 0});
    settle();
    ASSERT_NE(pick->shownPerson(), nullptr);
    ASSERT_EQ(pick->valueRows().size(), 2u);
    EXPECT_EQ(pick->valueRows()[0].property, kABPersonEmailProperty);
    EXPECT_EQ(pick->valueRows()[1].property, kABPersonPhoneProperty);
    tapRow(*pick->tableView(), {0, 1});
    EXPECT_TRUE(waitUntil([&] { return share->modalViewController() == nullptr; }));
    EXPECT_EQ(share->toField()->textString(), "555-123-4567");

    QTest::mouseClick(share->outlet<QWidget>("sendButton"), Qt::LeftButton);
    settle();
    ASSERT_EQ(server_.received(136).size(), 1u);
    EXPECT_EQ(server_.received(136)[0].param("to"), "555-123-4567|3|");
}

// The address contains brackets and spaces on purpose, to show that the rewriting of phone numbers
// does not touch an e-mail. The cancelled round comes first and must leave the typed text alone.
TEST_F(ShareScreenTest, APickedAddressIsTakenAsItIsAndCancelLeavesTheField) {
    writeContact("bob", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob (Work) Baker\r\n"
                        "EMAIL:bob (at) work@example.org\r\nEND:VCARD\r\n");
    auto* share = openShare("tone-5");
    ASSERT_NE(share, nullptr);
    share->toField()->setText(std::string("typed"));
    share->addressBookButtonPress();
    auto* pick = picker(*share);
    ASSERT_NE(pick, nullptr);
    pick->cancel();
    EXPECT_TRUE(waitUntil([&] { return share->modalViewController() == nullptr; }));
    EXPECT_EQ(share->toField()->textString(), "typed");

    share->addressBookButtonPress();
    pick = picker(*share);
    ASSERT_NE(pick, nullptr);
    tapRow(*pick->tableView(), {0, 0});
    settle();
    // Row 0 again, but now it is the contact's only value and no longer the contact.
    tapRow(*pick->tableView(), {0, 0});
    EXPECT_TRUE(waitUntil([&] { return share->modalViewController() == nullptr; }));
    EXPECT_EQ(share->toField()->textString(), "bob (at) work@example.org");
}

TEST_F(ShareScreenTest, WithoutAnItemTheScreenApologisesAndCloses) {
    auto* share = openShare(std::nullopt);
    ASSERT_NE(share, nullptr);
    // The alert is checked straight after the call, with no event loop run by the test in between,
    // so sendShare() must have raised it before returning. The form closes a little later, hence
    // the wait.
    share->sendShare();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->message(), "An error has occured.\nPlease try again.");
    EXPECT_TRUE(waitUntil([this] { return nav().viewControllers().size() == 1; }));
    EXPECT_TRUE(server_.received(136).empty());
}

TEST_F(ShareScreenTest, ARefusedGiftShowsTheServersMessage) {
    // Takes the place of the successful reply registered in SetUp().
    server_.on(136, error("Unknown recipient"));
    auto* share = openShare("tone-5");
    ASSERT_NE(share, nullptr);
    share->toField()->setText(std::string("x@y"));
    share->sendShare();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->message(), "Unknown recipient");
    // Unlike a sent form, a refused one stays on top, so the user can correct the recipient and
    // send again.
    EXPECT_EQ(top<ShareViewController>(), share);
}
