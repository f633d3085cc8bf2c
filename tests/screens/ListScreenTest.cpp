/*
 * Drives the list screens through the running application: a test scripts replies by request id,
 * launches, taps rows, then checks both the widgets on screen and the requests the server
 * recorded. Id 0 supplies the root commands, id 4 a category page and id 2 a tone download. A
 * reply has to be registered before the launch or tap that asks for it, because an id without a
 * handler gets the server's fallback body. Replies and screen changes arrive through the event
 * loop, so checks follow a settle() or a wait. A few tests skip the launch and call the screen
 * factories or the page template directly.
 */
#include "ScreensTest.h"

#include "CatalogueReplies.h"

#include "ClientSubMenuItem.h"
#include "FavoriteMenuItem.h"
#include "FeedbackMenuItem.h"
#include "FeedbackViewController.h"
#include "ImageMenuItem.h"
#include "ListViewController.h"
#include "MyQuillorasMenuItem.h"
#include "PersonalizeViewController.h"
#include "RecordViewController.h"
#include "SearchMenuItem.h"
#include "ServerSubMenuItem.h"
#include "SubMenuListViewDelegate.h"
#include "SurveyMenuItem.h"
#include "SurveyViewController.h"
#include "TextDisplayItemController.h"
#include "TextDisplayMenuItem.h"
#include "TickerMenuItem.h"
#include "ToneMenuItem.h"
#include "ViewManager.h"
#include "WallpaperPreviewController.h"
#include "ZorbingPreviewController.h"

#include "AudioServices.h"
#include "LevelMeterView.h"
#include "UIButton.h"
#include "UIWebView.h"
#include "VirtualAudioDevice.h"

#include <QLabel>

#include <algorithm>
#include <set>

using namespace replies;

namespace {

// One sample beyond 0.05 in either direction is enough, so faint noise counts as silence, and so
// does an empty buffer.
bool hasSound(const std::vector<float>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.05f; });
}

} // namespace

// Adds the usual opening sequence to the base fixture. Tests that need a step between the launch
// and the tap call launch() themselves.
class ListScreenTest : public ScreensTest {
  protected:
    /// Launches with the given root commands and opens the root row `row`.
    template <class T = ListViewController>
    T* openFromRoot(std::vector<Command> root, int row = 0) {
        // The root reply goes in first because the launch is what requests it. Callers check the
        // returned screen for null before they use it.
        server_.on(0, initial(root));
        launch();
        return openRootRow<T>(row);
    }
};

// The numbers are chosen so that two pages cover the category exactly: start 0 brings 10 of 25
// entries, start 10 brings 25 - 10 = 15 more, and 10 + 15 = 25 leaves nothing to load.
TEST_F(ListScreenTest, CategoryPagesWithALoadMoreRowUntilEveryEntryIsHeld) {
    server_.on(4, [](const ReceivedRequest& r) {
        const int start = std::stoi(r.param("startindex"));
        return start == 0 ? picturePage(0, 10, 25, 30) : picturePage(start, 25 - start, 25, 30);
    });
    auto* list = openFromRoot({{1, "Wallpapers", 7}});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "Wallpapers");
    EXPECT_FALSE(nav().isNavigationBarHidden());

    // The opening request must name the category from the root command (7) and begin at entry 0.
    auto first = server_.received(4);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].param("categoryid"), "7");
    EXPECT_EQ(first[0].param("startindex"), "0");
    EXPECT_EQ(first[0].param("subscriberid"), "77");

    UITableView& table = *list->uiTableView();
    // Section 0 holds the entries and section 1 the single load-more row, which exists while fewer
    // entries are held than the page's total.
    ASSERT_EQ(table.numberOfSections(), 2);
    EXPECT_EQ(table.numberOfRowsInSection(0), 10);
    ASSERT_EQ(table.numberOfRowsInSection(1), 1);
    // The load-more row comes after ten picture rows, so it is brought into view before its cell
    // is read.
    table.scrollToRowAtIndexPath({1, 0}, UITableViewScrollPosition::Bottom, false);
    settle(10);
    ASSERT_NE(table.cellForRowAtIndexPath({1, 0}), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath({1, 0})->text(), "[10 of 25] Load more ...");

    // Dropping the first page's request lets the count of one below stand for the tap alone.
    server_.clear();
    tapRow(table, {1, 0});
    settle();
    auto more = server_.received(4);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].param("startindex"), "10");
    EXPECT_EQ(list->dataArray()->size(), 25u);
    // The delegate's index is the start of the page fetched last, which is 10, and not the 25
    // entries now held.
    EXPECT_EQ(list->listDelegate()->currIndex(), 10);
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRowsInSection(0), 25);
    // The entries appended by the delegate are the screen's own.
    EXPECT_EQ(list->listDelegate()->dataArray(), list->dataArray());
    // Index 24 is the last entry of the second page (start 10 plus 15 entries), so its text shows
    // that the new entries went behind the old ones in order.
    EXPECT_EQ((*list->dataArray())[24]->menuText(), "Picture 24");
}

// The category claims 5 entries, but every page after the first two is empty. The held count
// therefore stays at 2, and the next tap must ask from 2 again instead of skipping ahead or
// removing the row.
TEST_F(ListScreenTest, AnEmptyFurtherPageLeavesTheLoadMoreRowToTryAgain) {
    server_.on(4, [](const ReceivedRequest& r) {
        return r.param("startindex") == "0" ? picturePage(0, 2, 5, 30) : picturePage(2, 0, 5, 30);
    });
    auto* list = openFromRoot({{1, "Wallpapers", 7}});
    ASSERT_NE(list, nullptr);
    UITableView& table = *list->uiTableView();
    // Two rounds show that the first empty answer leaves the row usable for a second one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        tapRow(table, {1, 0});
        settle();
        EXPECT_EQ(table.numberOfSections(), 2);
        EXPECT_EQ(table.cellForRowAtIndexPath({1, 0})->text(), "[2 of 5] Load more ...");
    }
    auto requests = server_.received(4);
    // One request opened the category and each of the two taps made another.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].param("startindex"), "2");
    EXPECT_EQ(requests[2].param("startindex"), "2");

    // Reloads reuse the rows' cells, the load-more one included: none pile up.
    const std::size_t cells = table.cellCount();
    for (int i = 0; i < 10; ++i)
        table.reloadData();
    EXPECT_EQ(table.cellCount(), cells);
}

// Picture rows depend on the height the page gives, but not by one fixed padding: 30 becomes 55
// (25 more) while 80 becomes 85 (5 more). Tone and command rows are 40 high.
TEST_F(ListScreenTest, RowHeightsFollowTheEntryKindAndThePagesRowHeight) {
    struct Case {
        const char* name;
        std::string page;
        double height;
    } cases[] = {
        {"pictures of 30", picturePage(0, 3, 3, 30), 55.0},
        {"pictures of 80", picturePage(0, 3, 3, 80), 85.0},
        {"tones", tonePage({{"t1", "One"}, {"t2", "Two"}}), 40.0},
        {"commands", commandPage({{1, "Sub", 3}, {5, "Text", 0, "x"}}), 40.0},
    };
    // One launch serves all the cases. The root command stays the same and just the reply for the
    // category changes.
    server_.on(0, initial({{1, "Category", 7}}));
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering again replaces the previous case's handler. Popping to the root then makes
        // the tap open a new list, which has to request the new page.
        server_.on(4, c.page);
        nav().popToRootViewControllerAnimated(false);
        auto* root = waitForTop<ListViewController>();
        ASSERT_NE(root, nullptr);
        tapRow(*root->uiTableView(), {0, 0});
        // The root is a ListViewController too, so waiting for the type alone could return the
        // root before the push has happened. Waiting for a stack of two rules that out.
        waitUntil([this] { return nav().viewControllers().size() == 2; });
        auto* list = waitForTop<ListViewController>();
        ASSERT_NE(list, nullptr);
        UITableView& table = *list->uiTableView();
        // These pages hold all their entries (3 of 3 for the pictures), so there is no load-more
        // section to measure.
        EXPECT_EQ(table.numberOfSections(), 1);
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row)
            EXPECT_EQ(table.rectForRowAtIndexPath({0, row}).height(), c.height) << row;
    }
}

TEST_F(ListScreenTest, ATonePlaysInPlaceAndTheStopButtonReplaysTheLastTone) {
    // The bytes are kept so that the preview file can be compared with exactly what the server
    // sent.
    const std::string audio = wave(2.0);
    server_.on(4, tonePage({{"ref-1", "First"}, {"ref-2", "Second"}}));
    server_.on(2, toneDownload(audio));
    auto* list = openFromRoot({{1, "Ringtones", 7}});
    ASSERT_NE(list, nullptr);

    // The second row is tapped so that a mix-up of rows would show in the reference, the title and
    // the selected path.
    tapRow(*list->uiTableView(), {0, 1});
    settle();
    // The tone is previewed in place: no screen was pushed.
    EXPECT_EQ(nav().viewControllers().size(), 2u);
    auto tone = server_.received(2);
    ASSERT_EQ(tone.size(), 1u);
    EXPECT_EQ(tone[0].param("imageid"), "ref-2");
    EXPECT_EQ(tone[0].param("parentid"), "-1");
    EXPECT_EQ(tone[0].param("extension"), ".mid");
    EXPECT_EQ(tone[0].param("saving"), "0");

    // The download lands under a fixed name, which is what lets the stop button replay the last
    // tone later without knowing which one it was.
    const auto preview = root_ / "documents" / "test.mp3";
    EXPECT_EQ(readFile(preview), audio);
    EXPECT_TRUE(list->playbackViewShowing());
    EXPECT_TRUE(list->playbackView()->isVisible());
    EXPECT_EQ(list->playingTitle()->text().toStdString(), "Second");
    EXPECT_EQ(list->selectedIndexPath(), (IndexPath{0, 1}));
    EXPECT_TRUE(list->isPlaying());
    EXPECT_TRUE(list->levelMeter()->isAttached());
    // The panel sits at the bottom of the screen, its centre 65 points above the bottom edge.
    EXPECT_EQ(UIView::center(list->playbackView()), QPointF(160.0, list->view()->height() - 65.0));
    // Real samples are pulled from the virtual device, so this proves audible output and not just
    // a playing flag.
    EXPECT_TRUE(hasSound(device_->pullOutput(4000)));
    EXPECT_EQ(list->stopPlayButton()->imageForState(UIControlState::Normal).image(),
              UIImage::imageNamed("icon_stop.png").image());

    // Stop, then play again: the last tone comes back from test.mp3 without a request.
    QTest::mouseClick(list->stopPlayButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(list->isPlaying());
    EXPECT_EQ(list->stopPlayButton()->imageForState(UIControlState::Highlighted).image(),
              UIImage::imageNamed("icon_play.png").image());
    // No samples come back at all, which is stricter than silence: nothing is feeding the device
    // any more.
    EXPECT_EQ(device_->pullOutput(800).size(), 0u);

    QTest::mouseClick(list->stopPlayButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(list->isPlaying());
    EXPECT_TRUE(hasSound(device_->pullOutput(4000)));
    // The record was not cleared in between, so a count still at one means the replay used the
    // file on disk.
    EXPECT_EQ(server_.received(2).size(), 1u);

    // Leaving the screen stops the tone.
    nav().popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(device_->pullOutput(800).size(), 0u);
}

// A long tone page costs the screen the rows it shows: entries are made for the rows in view
// (and the row tapped), not for every row the table lays out.
TEST_F(ListScreenTest, ALongTonePageMakesOnlyTheRowsInView) {
    std::vector<Tone> tones;
    // Each reference and title carries its own index, so the last row can be told apart from any
    // other by its text and by the request it sends.
    for (int i = 0; i < 2000; ++i)
        tones.push_back({"t-" + std::to_string(i), "Tone " + std::to_string(i)});
    server_.on(4, tonePage(tones));
    server_.on(2, toneDownload(wave(1.0)));
    auto* list = openFromRoot({{1, "Ringtones", 7}});
    ASSERT_NE(list, nullptr);
    UITableView& table = *list->uiTableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 2000);
    // Tone rows are 40 points high, and two more allow for rows cut off at the top and bottom
    // edges. A viewport of 400 points would give 10 + 2 = 12.
    const std::size_t screenful = static_cast<std::size_t>(table.viewport()->height() / 40) + 2;
    // A reference and not a copy, so the counter read further down includes the entries made by
    // the later scrolling and tapping.
    const MenuItemList& entries = *list->dataArray();
    EXPECT_GT(entries.madeFromBlocks(), 0u);
    EXPECT_LE(entries.madeFromBlocks(), screenful);

    table.scrollToRowAtIndexPath({0, 1999}, UITableViewScrollPosition::Bottom, false);
    settle();
    // Reloading while scrolled to the end checks that a reload there does not make the 1999 rows
    // above.
    table.reloadData();
    settle();
    ASSERT_NE(table.cellForRowAtIndexPath({0, 1999}), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 1999})->text(), "Tone 1999");
    tapRow(table, {0, 1999});
    settle();
    auto played = server_.received(2);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].param("imageid"), "t-1999");
    EXPECT_EQ(list->playingTitle()->text().toStdString(), "Tone 1999");
    // One screenful at the top and one at the bottom are allowed. The tapped row lies in the
    // bottom one and needs no allowance of its own.
    EXPECT_LE(entries.madeFromBlocks(), 2 * screenful);
}

// The category screen is still pushed when its page is an error. It stays empty under the alert,
// and the alert's first button takes the user back.
TEST_F(ListScreenTest, AnErrorPageShowsTheMessageAndLeavesTheScreenOnOK) {
    server_.on(4, error("Category closed"));
    auto* list = openFromRoot({{1, "Ringtones", 7}});
    ASSERT_NE(list, nullptr);
    auto alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "Category closed");
    EXPECT_EQ(list->uiTableView()->numberOfRowsInSection(0), 0);
    alert->pressButtonAtIndex(0);
    // The pop is waited for instead of checked at once, because it may need further turns of the
    // event loop.
    EXPECT_TRUE(waitUntil([this] { return nav().viewControllers().size() == 1; }));
}

// Coming back from a pushed screen must not rebuild the list. The same screen, the same delegate
// object and a request count still at one together show that the entries were kept.
TEST_F(ListScreenTest, ACategoryShownAgainKeepsItsEntriesWithoutARequest) {
    server_.on(4, commandPage({{5, "About", 0, "<p>about</p>"}}));
    auto* list = openFromRoot({{1, "Info", 7}});
    ASSERT_NE(list, nullptr);
    auto* delegate = list->listDelegate();
    tapRow(*list->uiTableView(), {0, 0});
    ASSERT_NE(waitForTop<TextDisplayItemController>(), nullptr);
    nav().popViewControllerAnimated(false);
    ASSERT_EQ(waitForTop<ListViewController>(), list);
    EXPECT_EQ(server_.received(4).size(), 1u);
    EXPECT_EQ(list->listDelegate(), delegate);
    EXPECT_EQ(list->uiTableView()->numberOfRowsInSection(0), 1);
}

TEST_F(ListScreenTest, ClientSubmenusAndCommandsWithoutScreens) {
    // A client submenu carries its entries: no request, no load-more row. A search entry has
    // no screen: tapping it does nothing.
    server_.on(4, commandPage({{13, "More", 0}, {2, "Search", 1}}));
    auto* list = openFromRoot({{1, "Lists", 7}});
    ASSERT_NE(list, nullptr);
    tapRow(*list->uiTableView(), {0, 1});
    settle();
    EXPECT_EQ(nav().viewControllers().size(), 2u);
    tapRow(*list->uiTableView(), {0, 0});
    auto* sub = waitForTop<ListViewController>();
    // Both screens are ListViewControllers, so the type says nothing about a push. A pointer
    // different from the category's list does.
    ASSERT_NE(sub, list);
    EXPECT_EQ(sub->title(), "More");
    EXPECT_NE(dynamic_cast<SubMenuListViewDelegate*>(sub->listDelegate()), nullptr);
    EXPECT_EQ(sub->uiTableView()->numberOfSections(), 1);
    // The one request is the category's own. Opening the submenu added none.
    EXPECT_EQ(server_.received(4).size(), 1u);
}

TEST_F(ListScreenTest, ATextPageShowsTheHtmlWithTheVersionFilledIn) {
    // Property 103 supplies the text put in place of each <vers>, so it is set before the page is
    // built.
    Properties::sharedInstance().updatePropertiesFrom({{"103", "2.1"}});
    // The marker appears twice to show that every occurrence is replaced. The accented letter is
    // written as its two UTF-8 bytes, and the space after them ends the hex escape, which would
    // otherwise take in any hex digits that followed.
    const std::string body =
        "Version <vers><br/><a href=\"http://example.org/x\">More</a> caf\xc3\xa9 <vers>";
    auto* page = openFromRoot<TextDisplayItemController>({{5, "About", 0, body}});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "About");
    UIWebView* web = page->helpTextView();
    ASSERT_NE(web, nullptr);
    const QString text = web->toPlainText();
    // In plain text the line break tag turns into a newline and the link leaves just its label, so
    // this one string checks the markup, the version and the decoding together.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Version 2.1\nMore caf\xc3\xa9 2.1")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("<vers>"));
    EXPECT_FALSE(text.contains("<a href")); // markup is rendered, not shown
    // The label alone is visible, but the link target has to survive in the document.
    EXPECT_TRUE(web->toHtml().contains("http://example.org/x"));
}

// Compares the whole wrapper character by character, so any change to the colours, the width or
// the font has to be made here as well.
TEST_F(ListScreenTest, TextPagePageTemplate) {
    Properties::sharedInstance().updatePropertiesFrom({{"103", "3"}});
    EXPECT_EQ(TextDisplayItemController::pageForText("v<vers>"),
              "<html><head><meta name=\"viewport\" content=\"initial-scale=1.0\"/></head><body "
              "bgcolor=\"black\" width=\"320\"><font size=\"3\" face=\"ArialMT\" "
              "color=\"white\">v3</font></body></html>");
}

TEST_F(ListScreenTest, TheSoundboardShowsThreeDifferentEffectsAndPlaysThemByTag) {
    server_.on(0, initial({{1, "Ringtones", 7}}));
    launch();
    auto* list = waitForTop<ListViewController>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->jingliesButton01(), nullptr);
    ASSERT_EQ(list->effectIds().size(), 3u);
    // A set drops duplicates, so three ids going in and three remaining means that no two buttons
    // share a registered sound.
    std::set<std::uint32_t> ids;
    for (const auto& id : list->effectIds())
        ids.insert(id.value());
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(0), 0u);

    std::set<qint64> pictures;
    // Tags run from 1 to 3 while the effects are indexed from 0, so tag 2 belongs to
    // effectIds()[1].
    for (int tag = 1; tag <= 3; ++tag) {
        auto* button = qobject_cast<UIButton*>(UIView::viewWithTag(list->view(), tag));
        ASSERT_NE(button, nullptr);
        const UIImage image = button->imageForState(UIControlState::Normal);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(button->imageForState(UIControlState::Selected).image(), image.image());
        // The cache key identifies the image data, so three different keys mean that no picture is
        // shared between the buttons.
        pictures.insert(image.image().cacheKey());
    }
    EXPECT_EQ(pictures.size(), 3u);

    for (int tag = 1; tag <= 3; ++tag) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(ListViewController::getObjectAtIndex(tag - 1, list->effectIds()),
                  list->effectIds()[static_cast<std::size_t>(tag - 1)].value());
        QTest::mouseClick(qobject_cast<UIButton*>(UIView::viewWithTag(list->view(), tag)),
                          Qt::LeftButton);
        settle(10);
        // The count is checked before any output is pulled, as pulling the samples is what lets
        // the effect run to its end.
        EXPECT_GE(AudioServicesActivePlayCount(), 1u);
        EXPECT_TRUE(hasSound(device_->pullOutput(2000)));
        // Let the effect finish before the next one.
        for (int i = 0; i < 200 && AudioServicesActivePlayCount() > 0; ++i)
            device_->pullOutput(8000);
    }

    // Each tag plays its own registered sound: with the first one gone, tag 1 is silent while
    // tag 2 still plays.
    AudioServicesDisposeSystemSoundID(list->effectIds()[0].value());
    QTest::mouseClick(qobject_cast<UIButton*>(UIView::viewWithTag(list->view(), 1)),
                      Qt::LeftButton);
    settle(10);
    EXPECT_EQ(AudioServicesActivePlayCount(), 0u);
    QTest::mouseClick(qobject_cast<UIButton*>(UIView::viewWithTag(list->view(), 2)),
                      Qt::LeftButton);
    settle(10);
    EXPECT_EQ(AudioServicesActivePlayCount(), 1u);
}

// Checks the mapping from menu entry to screen type and layout without a launch. An entry that has
// no screen must resolve to null, and this is listed as "none".
TEST_F(ListScreenTest, EachCommandOpensItsScreenWithItsLayout) {
    auto picture = [](int opCode) {
        return std::make_shared<ImageMenuItem>("i", "Pic", opCode, 0, Bytes());
    };
    // The checks run from top to bottom and the first match wins. Zorbing is tried before
    // wallpaper, so a screen that is both would be reported as zorbing.
    auto kind = [](UIViewController* screen) -> std::string {
        if (!screen)
            return "none";
        if (dynamic_cast<ListViewController*>(screen))
            return "list";
        if (dynamic_cast<TextDisplayItemController*>(screen))
            return "text";
        if (dynamic_cast<SurveyViewController*>(screen))
            return "survey";
        if (dynamic_cast<FeedbackViewController*>(screen))
            return "feedback";
        if (dynamic_cast<RecordViewController*>(screen))
            return "record";
        if (dynamic_cast<PersonalizeViewController*>(screen))
            return "personalize";
        if (dynamic_cast<ZorbingPreviewController*>(screen))
            return "zorbing";
        if (dynamic_cast<WallpaperPreviewController*>(screen))
            return "wallpaper";
        return "other";
    };
    // An empty zorbing value means the property must be absent, which is a different case from
    // being set to "0". The nib is not compared when no screen is expected.
    struct Case {
        std::shared_ptr<MenuItem> item;
        std::optional<std::string> zorbing;
        std::string kind;
        std::string nib;
    } cases[] = {
        {std::make_shared<ServerSubMenuItem>("a", 1), {}, "list", "ListView"},
        {std::make_shared<FavoriteMenuItem>("a", 1), {}, "list", "ListView"},
        {std::make_shared<ClientSubMenuItem>("Main Menu", nullptr), {}, "list", "ListView"},
        {std::make_shared<MyQuillorasMenuItem>("a", 1), {}, "list", "ListView"},
        {std::make_shared<TextDisplayMenuItem>("a", "b"), {}, "text", "TextDisplayItemView"},
        {std::make_shared<SurveyMenuItem>("a", 1), {}, "survey", "SurveyView"},
        {std::make_shared<FeedbackMenuItem>("a", 1, 0, 0, 0, "p"), {}, "feedback", "FeedbackView"},
        {std::make_shared<ToneMenuItem>("a", 1, "r"), {}, "record", "RecordView"},
        {picture(1), {}, "personalize", "PersonalizeView"},
        {picture(0), {}, "wallpaper", "WallpaperPreviewView"},
        {picture(2), std::string("0"), "wallpaper", "WallpaperPreviewView"},
        {picture(2), std::string("x"), "wallpaper", "WallpaperPreviewView"},
        {picture(0), std::string("1"), "zorbing", "WallpaperPreviewView"},
        {std::make_shared<SearchMenuItem>("a", 1), {}, "none", ""},
        {std::make_shared<TickerMenuItem>("a", std::vector<TickerItem>{}), {}, "none", ""},
        {std::make_shared<MenuItem>("a", 0), {}, "none", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->className() + (" " + c.kind));
        // The settings object is shared between the cases, so each one sets or removes the
        // property itself. Otherwise the "1" of the zorbing case would carry over into the rows
        // after it.
        if (c.zorbing) {
            Properties::sharedInstance().updatePropertiesFrom({{"isZorbingApp", *c.zorbing}});
        } else {
            // The map is copied, stripped of the key and put back whole, because the update call
            // used above is given values to set and not keys to remove.
            auto props = Properties::sharedInstance().properties();
            props.erase("isZorbingApp");
            Properties::sharedInstance().setProperties(props);
        }
        auto screen = ViewManager::resolveViewFromMenuItem(c.item);
        EXPECT_EQ(kind(screen.get()), c.kind);
        if (screen) {
            EXPECT_EQ(screen->nibName(), c.nib);
        }
    }
}

TEST_F(ListScreenTest, RootEntriesWithoutAScreenLeaveTheRootAsItIs) {
    // The entry without a screen is put first and the category second, so one launch covers both
    // the tap that does nothing and the tap that opens a list.
    server_.on(0, initial({{2, "Search", 1}, {1, "Ringtones", 7}}));
    launch();
    auto* root = waitForTop<ListViewController>();
    ASSERT_NE(root, nullptr);
    // The root layout has the soundboard; a category's layout has none.
    EXPECT_EQ(root->effectIds().size(), 3u);
    tapRow(*root->uiTableView(), {0, 0});
    settle();
    EXPECT_EQ(nav().viewControllers().size(), 1u);
    EXPECT_TRUE(nav().isNavigationBarHidden());

    server_.on(4, tonePage({{"t", "T"}}));
    tapRow(*root->uiTableView(), {0, 1});
    auto* list = waitForTop<ListViewController>();
    // The opened list must be a different object from the root before its layout is checked, since
    // both have the same type.
    ASSERT_NE(list, root);
    EXPECT_FALSE(nav().isNavigationBarHidden());
    EXPECT_TRUE(list->effectIds().empty());
    EXPECT_EQ(list->jingliesButton01(), nullptr);
}

// The whole text is matched regardless of case: "THEMES" gets the browse picture, but "Themes "
// with its trailing space gets none. The title keeps the text exactly as written.
TEST_F(ListScreenTest, TabPicturesFollowTheMenuTextWhateverItsCase) {
    struct Case {
        const char* text;
        const char* picture;
    } cases[] = {{"Browse", "browse.png"}, {"THEMES", "browse.png"}, {"my stuff", "myStuff.png"},
                 {"Help", "help.png"},     {"Themes ", nullptr},     {"Ringtones", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto screen =
            ListViewController::create("ListView", std::make_shared<ServerSubMenuItem>(c.text, 1));
        EXPECT_EQ(screen->title(), c.text);
        if (c.picture)
            EXPECT_EQ(screen->tabBarImage().image(), UIImage::imageNamed(c.picture).image());
        else
            EXPECT_TRUE(screen->tabBarImage().isNull());
    }
}
