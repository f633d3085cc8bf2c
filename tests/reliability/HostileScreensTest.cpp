// A hostile server and a hostile address book against the screens, through the window as the
// user meets them: links in a text page, recipients from a contact or typed, the own address,
// vCard files the reader only half understands, titles and names that try to reorder what is
// shown, and a tone preview too large to keep.

#include "ScreensTest.h"

#include "CatalogueReplies.h"

#include "EMailPromptViewController.h"
#include "ShareViewController.h"
#include "TextDisplayItemController.h"
#include "UICustomButton.h"
#include "Utilities.h"

#include "ABPeoplePickerNavigationController.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UITableViewCell.h"
#include "UITextField.h"
#include "UIWebView.h"
#include "VirtualAudioDevice.h"

#include <QAccessible>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <fstream>

using namespace replies;

namespace {

constexpr char kOverride[] = "\xe2\x80\xae"; // U+202E RIGHT-TO-LEFT OVERRIDE
constexpr char16_t kOverrideChar = u'\u202e';

/// Where the link to href is drawn in the page, in the viewport's coordinates.
std::optional<QPoint> linkPoint(UIWebView& web, const QString& href) {
    QTextDocument* doc = web.document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isAnchor() && fragment.charFormat().anchorHref() == href) {
                QTextCursor cursor(doc);
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                return web.cursorRect(cursor).center();
            }
        }
    return std::nullopt;
}

QString accessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

class HostileScreens : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        server_.on(136, gift("On its way"));
        server_.on(2, toneDownload(wave(0.2)));
    }

    /// Launches with a favourites list of three tones and opens it.
    ListViewController* openFavourites() {
        server_.on(0, initial({{4, "Favourites", 9}}));
        server_.on(1, initial({{4, "Favourites", 9}})); // the start-up request of a later run
        server_.on(5, tonePage({{"fav-0", "Zero"}, {"fav-1", "One"}, {"fav-2", "Two"}}));
        launch();
        return openRootRow();
    }

    /// The row's "+" button, then one of its sheet's buttons ("Download It" 0, "Share It" 1).
    void pressPlus(ListViewController& list, int row, int sheetButton) {
        UITableView& table = *list.uiTableView();
        table.scrollToRowAtIndexPath({0, row}, UITableViewScrollPosition::Middle, false);
        UITableViewCell* cell = table.cellForRowAtIndexPath({0, row});
        auto* plus = cell ? qobject_cast<UICustomButton*>(cell->accessoryView()) : nullptr;
        ASSERT_NE(plus, nullptr);
        QTest::mouseClick(plus, Qt::LeftButton, {}, QPoint(20, 15));
        ASSERT_NE(topSheet(), nullptr);
        topSheet()->pressButtonAtIndex(sheetButton);
    }

    static void typeAndReturn(UITextField& field, const QString& text) {
        field.setFocus();
        field.clear();
        // One key per character, as a keyboard layout that has it sends it.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(&field, Qt::Key_Return);
    }

    void writeContact(const std::string& name, const std::string& vcard) {
        std::ofstream(root_ / "contacts" / (name + ".vcf")) << vcard;
    }

    ABPeoplePickerNavigationController* openPicker(ShareViewController& share) {
        QTest::mouseClick(share.outlet<QWidget>("addressBookButton"), Qt::LeftButton);
        waitUntil([&] { return share.modalViewController() != nullptr; });
        settle();
        return dynamic_cast<ABPeoplePickerNavigationController*>(share.modalViewController());
    }

    /// The texts of the picker's rows in view.
    static std::vector<std::string> rowTexts(UITableView& table) {
        std::vector<std::string> texts;
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row)
            if (UITableViewCell* cell = table.cellForRowAtIndexPath({0, row}))
                texts.push_back(cell->textLabel()->text().toStdString());
        return texts;
    }

    /// Answers the alert on top with "OK" and returns its message.
    std::string answerAlert() {
        auto alert = topAlert();
        if (!alert)
            return {};
        const std::string message = alert->message();
        alert->pressButtonAtIndex(0);
        settle();
        return message;
    }
};

// A tapped link opens nothing before the user has read its whole target and agreed; only web
// and mail links are offered, and a mail link keeps only a subject and a text.
TEST_F(HostileScreens, ALinkShowsItsWholeTargetFirstAndOnlyWebAndMailAreOffered) {
    const std::string body =
        "<a href=\"http://example.org/more?x=1\">web</a><br/><br/>"
        "<a href=\"mailto:a@b.c?attach=/etc/passwd&amp;subject=Hi&amp;cc=eve@x.y&amp;body=Yo\">"
        "mail</a><br/><br/><a href=\"file:///etc/passwd\">file</a><br/><br/>"
        "<a href=\"javascript:alert(1)\">script</a>";
    server_.on(0, initial({{5, "About", 0, body}}));
    launch();
    auto* page = openRootRow<TextDisplayItemController>();
    ASSERT_NE(page, nullptr);
    UIWebView* web = page->helpTextView();
    ASSERT_NE(web, nullptr);
    std::vector<QUrl> opened;
    web->setLinkHandler([&](const QUrl& url) { opened.push_back(url); });

    struct Row {
        const char* href;
        const char* shown; // nullptr: not offered
    } rows[] = {
        {"http://example.org/more?x=1", "http://example.org/more?x=1"},
        {"mailto:a@b.c?attach=/etc/passwd&subject=Hi&cc=eve@x.y&body=Yo",
         "mailto:a@b.c?subject=Hi&body=Yo"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.href);
        const auto at = linkPoint(*web, QString::fromUtf8(row.href));
        ASSERT_TRUE(at) << "no such link on the page";
        QTest::mouseClick(web->viewport(), Qt::LeftButton, {}, *at);
        settle();
        auto alert = topAlert();
        if (!row.shown) {
            EXPECT_EQ(alert, nullptr);
            EXPECT_TRUE(opened.empty());
            continue;
        }
        ASSERT_NE(alert, nullptr) << "the link opened without asking";
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(alert->message(), std::string("Open this link in your browser? ") + row.shown);
        // Cancel first: nothing opens. Then again, and "Open".
        alert->pressButtonAtIndex(alert->cancelButtonIndex());
        settle();
        EXPECT_TRUE(opened.empty());
        QTest::mouseClick(web->viewport(), Qt::LeftButton, {}, *at);
        settle();
        ASSERT_NE(topAlert(), nullptr);
        topAlert()->pressButtonAtIndex(1);
        settle();
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QString::fromUtf8(row.shown))});
        opened.clear();
    }
}

// A contact whose address holds more recipients, picked or typed: the form refuses it, and no
// gift goes anywhere; an address that is one recipient goes to exactly that one.
TEST_F(HostileScreens, AGiftGoesToExactlyTheOneRecipientChosenOrIsRefused) {
    const std::string many = "alice@x|0|bob@y|0|carol@z";
    writeContact("mallory", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mallory\r\nEMAIL:" + many +
                                "\r\nTEL:555|3|666\r\nEND:VCARD\r\n");
    auto* list = openFavourites();
    ASSERT_NE(list, nullptr);
    pressPlus(*list, 1, 1); // "Share It"
    auto* share = waitForTop<ShareViewController>();
    ASSERT_NE(share, nullptr);
    share->toField()->setText(std::string("typed@example.org"));

    for (int valueRow : {0, 1}) { // the e-mail address, then the phone number
        SCOPED_TRACE(valueRow);
        auto* pick = openPicker(*share);
        ASSERT_NE(pick, nullptr);
        tapRow(*pick->tableView(), {0, 0});
        settle();
        ASSERT_NE(pick->shownPerson(), nullptr);
        tapRow(*pick->tableView(), {0, valueRow});
        EXPECT_TRUE(waitUntil([&] { return share->modalViewController() == nullptr; }));
        EXPECT_NE(answerAlert().find("cannot hold the character \"|\""), std::string::npos);
        EXPECT_EQ(share->toField()->textString(), "typed@example.org") << "the field changed";
    }

    // Typed, the same is refused at Send.
    share->toField()->setText(many);
    QTest::mouseClick(share->outlet<QWidget>("sendButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(answerAlert(), "An address cannot hold the character \"|\".");
    share->toField()->setText(std::string("ann@example.org\nbcc: eve@example.org"));
    QTest::mouseClick(share->outlet<QWidget>("sendButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(answerAlert(), "An address cannot hold a line break or another control character.");
    EXPECT_TRUE(server_.received(136).empty()) << "a gift went out";
    EXPECT_EQ(top<ShareViewController>(), share) << "the form stays for the user to mend";

    share->toField()->setText(std::string("carol@example.org"));
    QTest::mouseClick(share->outlet<QWidget>("sendButton"), Qt::LeftButton);
    settle();
    ASSERT_EQ(server_.received(136).size(), 1u);
    EXPECT_EQ(server_.received(136)[0].param("to"), "carol@example.org|0|");
}

// The own address: one that names several recipients is refused where it is typed, and is never
// stored; one in UTF-8 is stored and read back at the next start as it was typed.
TEST_F(HostileScreens, TheOwnAddressIsRefusedWhenTypedOrReadBackAsSaved) {
    auto* list = openFavourites();
    ASSERT_NE(list, nullptr);
    pressPlus(*list, 1, 0); // "Download It", no address stored yet
    auto* prompt = waitForTop<EMailPromptViewController>();
    ASSERT_NE(prompt, nullptr);
    typeAndReturn(*prompt->EMailAddress(), "alice@x|0|bob@y|0|carol@z");
    settle();
    EXPECT_EQ(answerAlert(), "An address cannot hold the character \"|\".");
    EXPECT_FALSE(std::filesystem::exists(root_ / "documents" / "emailFile.txt"));
    EXPECT_FALSE(Properties::sharedInstance().emailAddress());
    EXPECT_TRUE(server_.received(136).empty());
    EXPECT_EQ(top<EMailPromptViewController>(), prompt) << "the prompt stays to be mended";

    const QString own = QString::fromUtf8("zo\xc3\xab@b\xc3\xbc"
                                          "cher.example");
    typeAndReturn(*prompt->EMailAddress(), own);
    settle();
    ASSERT_EQ(server_.received(136).size(), 1u);
    EXPECT_EQ(server_.received(136)[0].param("to"), own.toStdString() + "|0|");
    EXPECT_EQ(readFile(root_ / "documents" / "emailFile.txt"), own.toStdString());
    answerAlert();

    // The next start reads it back: "Download It" asks to send to it rather than prompting.
    delegate_.reset();
    window_.reset();
    settle();
    Properties::resetSharedInstance();
    Properties::sharedInstance().updatePropertiesFrom({{"104", server_.baseUrl()}});
    launch();
    list = openRootRow();
    ASSERT_NE(list, nullptr);
    pressPlus(*list, 0, 0);
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->message(), "Send tone to: " + own.toStdString() + "?");
}

// One card the reader does not understand costs that card only: the other contacts of its file
// are in the picker.
TEST_F(HostileScreens, ACardThePickerCannotReadLeavesTheRestOfItsFile) {
    writeContact("export", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEMAIL:ann@example.org\r\n"
                           "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Old;Card\r\n"
                           "TEL;HOME:555\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob\r\n"
                           "EMAIL:bob@example.org\r\nEND:VCARD\r\n");
    auto* list = openFavourites();
    ASSERT_NE(list, nullptr);
    pressPlus(*list, 0, 1);
    auto* share = waitForTop<ShareViewController>();
    ASSERT_NE(share, nullptr);
    auto* pick = openPicker(*share);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(rowTexts(*pick->tableView()), (std::vector<std::string>{"Ann", "Bob"}));
    tapRow(*pick->tableView(), {0, 1});
    settle();
    tapRow(*pick->tableView(), {0, 0});
    EXPECT_TRUE(waitUntil([&] { return share->modalViewController() == nullptr; }));
    EXPECT_EQ(share->toField()->textString(), "bob@example.org");
}

// An override in a server's title or a contact's name cannot make it show in another order, on
// screen or to a screen reader.
TEST_F(HostileScreens, OverridesInTitlesAndNamesReorderNothing) {
    const std::string title = std::string("Free ") + kOverride + "gnp.exe";
    writeContact("alice", std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + kOverride +
                              "ecilA\r\nEMAIL:alice@example.org\r\nEND:VCARD\r\n");
    server_.on(0, initial({{4, std::string(kOverride) + "setirovaF", 9}}));
    server_.on(5, tonePage({{"fav-0", title}, {"fav-1", "One"}}));
    launch();
    auto* list = openRootRow();
    ASSERT_NE(list, nullptr);

    auto shownPlainly = [](const QString& text) { return !text.contains(QChar(kOverrideChar)); };
    auto* root = dynamic_cast<ListViewController*>(nav().viewControllers().front().get());
    ASSERT_NE(root, nullptr);
    UITableViewCell* rootRow = root->uiTableView()->cellForRowAtIndexPath({0, 0});
    UITableViewCell* row = list->uiTableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textLabel()->text(), QString("Free gnp.exe"));
    EXPECT_TRUE(shownPlainly(accessibleName(row))) << accessibleName(row).toStdString();
    if (rootRow) {
        EXPECT_TRUE(shownPlainly(rootRow->textLabel()->text()));
    }
    EXPECT_TRUE(shownPlainly(accessibleName(list->uiTableView())));
    auto* bar = window_->findChild<UINavigationBar*>();
    ASSERT_NE(bar, nullptr);
    for (QLabel* label : bar->findChildren<QLabel*>())
        EXPECT_TRUE(shownPlainly(label->text())) << label->text().toStdString();

    // The playing tone's title in the panel too.
    tapRow(*list->uiTableView(), {0, 0});
    settle();
    ASSERT_NE(list->playingTitle(), nullptr);
    EXPECT_TRUE(shownPlainly(list->playingTitle()->text()));

    pressPlus(*list, 1, 1);
    auto* share = waitForTop<ShareViewController>();
    ASSERT_NE(share, nullptr);
    auto* pick = openPicker(*share);
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(rowTexts(*pick->tableView()), std::vector<std::string>{"ecilA"});
    UITableViewCell* contact = pick->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(accessibleName(contact), QString("ecilA"));
    tapRow(*pick->tableView(), {0, 0});
    settle();
    EXPECT_TRUE(shownPlainly(accessibleName(pick->tableView())));
    pick->cancel();
}

// A tone preview over the cap is neither kept in the documents directory nor played; the last
// one kept goes with it, so the panel's play button has nothing to replay.
TEST_F(HostileScreens, ATonePreviewOverTheCapIsNotKeptNorPlayed) {
    const auto preview = root_ / "documents" / "test.mp3";
    server_.on(2, [](const ReceivedRequest& r) {
        if (r.param("imageid") == "fav-0")
            return toneDownload(wave(0.5));
        std::string huge = wave(0.5);
        huge.resize(Utilities::kMaxMediaFileBytes + 1, '\0');
        return toneDownload(huge);
    });
    auto* list = openFavourites();
    ASSERT_NE(list, nullptr);
    tapRow(*list->uiTableView(), {0, 0});
    settle();
    ASSERT_TRUE(std::filesystem::exists(preview));
    EXPECT_FALSE(device_->pullOutput(800).empty()) << "the small tone does not play";

    tapRow(*list->uiTableView(), {0, 1});
    ASSERT_TRUE(waitUntil([&] { return server_.received(2).size() == 2; }));
    settle(200);
    EXPECT_FALSE(std::filesystem::exists(preview)) << "the oversized tone was kept";
    EXPECT_EQ(device_->pullOutput(800).size(), 0u) << "something plays";
    // The panel's button: nothing to replay.
    QTest::mouseClick(list->stopPlayButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(device_->pullOutput(800).size(), 0u);
    EXPECT_EQ(server_.received(2).size(), 2u);
}

} // namespace
