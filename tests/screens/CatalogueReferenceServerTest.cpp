// The catalogue screens against the reference content server with its demo catalogue, run in
// this process on a free loopback port: a launch reaches the root list, categories page and
// play, the favourites send, and the help page shows, all as that server answers them.

#include "ScreensTest.h"

#include "EMailPromptViewController.h"
#include "ListViewController.h"
#include "TextDisplayItemController.h"
#include "UICustomButton.h"

#include "Catalogue.h"
#include "ContentServer.h"
#include "ContentService.h"
#include "Database.h"

#include "UIWebView.h"
#include "VirtualAudioDevice.h"

#include <algorithm>
#include <thread>

namespace {

// Each test gets its own database and its own server thread, while one loaded catalogue serves
// them all. SetUp stacks database, service and server, each built on the one before, then points
// the app's properties at the bound port, so launch() must come after it. The tests walk down from
// the root list by entry text, each step tapping a row and waiting for the next screen. TearDown
// takes the stack apart from the top.
class CatalogueAgainstTheReferenceServer : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // Loaded by the first test that needs it and kept for the whole process. A failed load
        // leaves it null, so the next test tries again.
        static std::shared_ptr<const Catalogue> catalogue;
        if (!catalogue) {
            auto loaded = Catalogue::load(QUILLORAS_DEMO_CATALOGUE_DIR, true);
            ASSERT_TRUE(loaded) << loaded.error();
            catalogue = *loaded;
        }
        std::filesystem::create_directories(root_ / "server");
        auto opened = Database::open(root_ / "server" / "content.db");
        ASSERT_TRUE(opened) << opened.error();
        db_ = std::move(opened).value();
        ContentService::Options options;
        options.outbox = root_ / "server" / "outbox";
        service_ = std::make_unique<ContentService>(catalogue, *db_, options);
        content_ = std::make_unique<ContentServer>(*service_);
        content_->setAccessLog(false);
        // Port 0 lets the system pick a free port, so the address given to the app below can only
        // be put together after this call.
        const auto bound = content_->bind("127.0.0.1", 0);
        ASSERT_TRUE(bound) << bound.error();
        thread_ = std::thread([this] { content_->run(); });
        Properties::sharedInstance().updatePropertiesFrom(
            {{"104", "http://127.0.0.1:" + std::to_string(content_->port()) + "/catalogue"}});
    }

    // Runs even when an assertion cut SetUp short, hence the checks for a null server and a thread
    // that was not started. The screens go first, while the server can still answer them.
    void TearDown() override {
        ScreensTest::TearDown();
        if (content_)
            while (!content_->stop())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (thread_.joinable())
            thread_.join();
        // Reverse order of building: the server was given a reference to the service, and the
        // service one to the database.
        content_.reset();
        service_.reset();
        db_.reset();
    }

    /// Opens the entry of the top list whose text is `text`.
    template <class T = ListViewController> T* open(const std::string& text) {
        auto* list = top<ListViewController>();
        if (!list || !list->dataArray())
            return nullptr;
        const auto& items = *list->dataArray();
        auto it = std::find_if(items.begin(), items.end(),
                               [&](const auto& item) { return item->menuText() == text; });
        if (it == items.end()) {
            ADD_FAILURE() << "no entry " << text;
            return nullptr;
        }
        // Taken before the tap. The list on top is often of the type being waited for, so
        // waitForTop alone could return it before the new screen is pushed.
        const std::size_t depth = nav().viewControllers().size();
        // The entry's index in the data array serves as its row in section 0.
        tapRow(*list->uiTableView(), {0, static_cast<int>(it - items.begin())});
        waitUntil([&] { return nav().viewControllers().size() > depth; });
        return waitForTop<T>();
    }

    ListViewController* launchToRoot() {
        launch();
        EXPECT_EQ(topAlert(), nullptr) << (topAlert() ? topAlert()->message() : "");
        return waitForTop<ListViewController>();
    }

    // Within reach of the tests so that one can change the server's data while it runs.
    std::unique_ptr<Database> db_;

  private:
    std::unique_ptr<ContentService> service_;
    std::unique_ptr<ContentServer> content_;
    std::thread thread_;
};

} // namespace

TEST_F(CatalogueAgainstTheReferenceServer, TheLaunchReachesTheRootListOfTheDemoCatalogue) {
    auto* root = launchToRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->title(), "Main Menu");
    ASSERT_NE(root->dataArray(), nullptr);
    std::vector<std::string> texts;
    for (const auto& item : *root->dataArray())
        texts.push_back(item->menuText());
    // With three entries or more, the first, second and last checked below are different ones.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Search") << "a server that searches offers it first";
    EXPECT_EQ(texts[1], "Ringtones");
    EXPECT_EQ(texts.back(), "Help");
    EXPECT_EQ(root->uiTableView()->numberOfRowsInSection(0), static_cast<int>(texts.size()));
}

TEST_F(CatalogueAgainstTheReferenceServer, ATonePlaysAndALargeCategoryPages) {
    ASSERT_NE(launchToRoot(), nullptr);
    auto* tones = open("Ringtones");
    ASSERT_NE(tones, nullptr);
    ASSERT_GT(tones->uiTableView()->numberOfRowsInSection(0), 0);
    tapRow(*tones->uiTableView(), {0, 0});
    settle();
    EXPECT_TRUE(tones->isPlaying());
    const auto samples = device_->pullOutput(8000);
    // One sample beyond 0.01 either way is enough to tell sound from silence.
    EXPECT_TRUE(
        std::any_of(samples.begin(), samples.end(), [](float s) { return std::abs(s) > 0.01f; }));
    // open() searches only the list on top, and "More" is an entry of the root list.
    nav().popToRootViewControllerAnimated(false);
    settle();

    ASSERT_NE(open("More"), nullptr);
    ASSERT_NE(open("Large categories"), nullptr);
    auto* pictures = open("2,000 pictures");
    ASSERT_NE(pictures, nullptr);
    UITableView& table = *pictures->uiTableView();
    // Section 0 holds the pictures, section 1 the single row that loads more.
    ASSERT_EQ(table.numberOfSections(), 2);
    // The page size is whatever the server sends. Were it 50, the tap must give 100 rows and the
    // label "[100 of 2000] Load more ...".
    const int page = table.numberOfRowsInSection(0);
    ASSERT_GT(page, 0);
    tapRow(table, {1, 0});
    settle();
    EXPECT_EQ(table.numberOfRowsInSection(0), 2 * page);
    // The new rows push this one down, and a table hands out cells for rows in view.
    table.scrollToRowAtIndexPath({1, 0}, UITableViewScrollPosition::Bottom, false);
    settle(10);
    EXPECT_EQ(table.cellForRowAtIndexPath({1, 0})->text(),
              "[" + std::to_string(2 * page) + " of 2000] Load more ...");
}

TEST_F(CatalogueAgainstTheReferenceServer, AFavouriteIsSentToTheAddressTyped) {
    ASSERT_NE(launchToRoot(), nullptr);
    // The demo catalogue marks no favourites: the server marks one for this subscriber.
    const auto subscriber = Properties::sharedInstance().subscriberId();
    ASSERT_TRUE(subscriber);
    // Has to follow the launch, which provides the subscriber id, and precede opening the list,
    // which shows what the database then holds.
    db_->addListItem(*subscriber, Database::List::Favourites, "1003");
    auto* favourites = open("Favourites");
    ASSERT_NE(favourites, nullptr);
    ASSERT_GT(favourites->uiTableView()->numberOfRowsInSection(0), 0);
    auto* cell = favourites->uiTableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    auto* plus = qobject_cast<UICustomButton*>(cell->accessoryView());
    ASSERT_NE(plus, nullptr);
    QTest::mouseClick(plus, Qt::LeftButton, {}, QPoint(20, 15));
    ASSERT_NE(topSheet(), nullptr);
    // Button 0 is "Download It"; with no address stored yet it leads to the prompt.
    topSheet()->pressButtonAtIndex(0);
    auto* prompt = waitForTop<EMailPromptViewController>();
    ASSERT_NE(prompt, nullptr);
    QTest::keyClicks(prompt->EMailAddress(), "ann@example.org");
    QTest::keyClick(prompt->EMailAddress(), Qt::Key_Return);
    settle();
    auto alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->message().empty());
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(Properties::sharedInstance().emailAddress(), "ann@example.org");
    // The server wrote the gift to its outbox for that address.
    bool sent = false;
    // The database file lies directly in "server" and is passed over; a file in a folder below,
    // such as "outbox", counts as the gift.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "server"))
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "server")
            sent = true;
    EXPECT_TRUE(sent);
}

TEST_F(CatalogueAgainstTheReferenceServer, TheHelpPageShowsTheServersVersion) {
    ASSERT_NE(launchToRoot(), nullptr);
    // This entry leads to a text page, so the default list type would not match the screen that
    // opens.
    auto* help = open<TextDisplayItemController>("Help");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), "Help");
    const QString text = help->helpTextView()->toPlainText();
    EXPECT_TRUE(text.contains("0.1.0 (demo catalogue)")) << text.toStdString();
    EXPECT_FALSE(text.contains("<vers>"));
}
