// The media screens against the reference content server with its demo catalogue, run in this
// process on a free loopback port: what the screens send must be what that server accepts.

#include "MediaScreensFixture.h"

#include "CommunicationManager.h"
#include "FeedbackMenuItem.h"
#include "FeedbackViewController.h"
#include "ImageMenuItem.h"
#include "PersonalizeViewController.h"
#include "PlaybackViewController.h"
#include "RecordViewController.h"
#include "SurveyMenuItem.h"
#include "SurveyViewController.h"
#include "ToneMenuItem.h"
#include "ViewManager.h"
#include "WallpaperPreviewActionSheet.h"
#include "ZorbingPreviewController.h"

#include "Catalogue.h"
#include "ContentServer.h"
#include "ContentService.h"
#include "Database.h"

#include "UIImageView.h"
#include "UIPickerView.h"
#include "UITextField.h"
#include "UITextView.h"

#include <QImageReader>

using namespace mediatest;

namespace {

// Runs a real content server on a thread of its own for each test, with a database and outbox in a
// directory of that test. The screens, in the test's thread, reach it over HTTP like a remote one.
// The private members are declared in the order they depend on each other: the service works on
// the database, the server on the service, and the thread runs the server.
class AgainstTheReferenceServer : public MediaScreensTest {
  protected:
    void SetUp() override {
        MediaScreensTest::SetUp();
        // Static, so the catalogue is loaded by the first test and shared by the later ones. If
        // loading fails the pointer stays empty, and the next test tries again instead of running
        // without a catalogue.
        static std::shared_ptr<const Catalogue> catalogue;
        if (!catalogue) {
            auto loaded = Catalogue::load(QUILLORAS_DEMO_CATALOGUE_DIR, true);
            ASSERT_TRUE(loaded) << loaded.error();
            catalogue = *loaded;
        }
        serverDir_ = documents().parent_path() / "server";
        std::filesystem::create_directories(serverDir_);
        auto opened = Database::open(serverDir_ / "content.db");
        ASSERT_TRUE(opened) << opened.error();
        db_ = std::move(opened).value();
        ContentService::Options options;
        options.outbox = serverDir_ / "outbox";
        service_ = std::make_unique<ContentService>(catalogue, *db_, options);
        content_ = std::make_unique<ContentServer>(*service_);
        content_->setAccessLog(false);
        // Port 0 lets the system pick a free port, which port() gives afterwards for the base
        // address. Binding here rather than in the thread also means a failure is reported by this
        // assertion, before a thread exists.
        const auto bound = content_->bind("127.0.0.1", 0);
        ASSERT_TRUE(bound) << bound.error();
        // The lambda uses content_ through this, so the thread must have ended before the server
        // object is released.
        thread_ = std::thread([this] { content_->run(); });
        const std::string base = "http://127.0.0.1:" + std::to_string(content_->port());
        // The shipped settings (the handset's identity among them), pointed at this server.
        Properties::setPropertiesFilePath(std::nullopt);
        // The addresses are put in after the reset; set before it, they would belong to the
        // instance being replaced.
        Properties::resetSharedInstance();
        Properties::sharedInstance().updatePropertiesFrom(
            {{"104", base + "/catalogue"}, {"uploadserver", base + "/upload"}});
        // A handset of its own: first contact, then the server's settings for the run.
        Properties::sharedInstance().setSubscriberId(std::nullopt);
        auto initial = CommunicationManager::initialRequest();
        ASSERT_FALSE(initial->hasError()) << initial->errorMessage().value_or("");
        // The id was cleared just before the request, so one that is present now came with the
        // first contact.
        ASSERT_TRUE(Properties::sharedInstance().subscriberId());
    }
    void TearDown() override {
        MediaScreensTest::TearDown();
        // GoogleTest calls TearDown even when an assertion in SetUp failed, so the server may be
        // missing or its thread never started. Stopping comes first because join waits for run()
        // to return, and destroying a thread that is still joinable would end the whole process.
        if (content_)
            content_->stop();
        if (thread_.joinable())
            thread_.join();
        // Released in the reverse order of creation, because the server holds on to the service
        // and the service to the database.
        content_.reset();
        service_.reset();
        db_.reset();
    }

    std::filesystem::path serverDir_;

  private:
    std::unique_ptr<Database> db_;
    std::unique_ptr<ContentService> service_;
    std::unique_ptr<ContentServer> content_;
    std::thread thread_;
};

TEST_F(AgainstTheReferenceServer, ARecordedVoiceToneIsUploadedNamedAndKept) {
    auto record =
        std::dynamic_pointer_cast<RecordViewController>(ViewManager::resolveViewFromMenuItem(
            std::make_shared<ToneMenuItem>("Morning Bells", 1, "1001")));
    ASSERT_TRUE(record);
    push(record);
    ASSERT_TRUE(record->toneResponse());
    EXPECT_FALSE(record->toneResponse()->hasError());
    // The limit comes from the server. By the rule that 30000 shows as 0:30, this text stands for
    // a limit of 15000 up to 15999.
    EXPECT_EQ(record->timeRemaining()->textString(), "0:15");

    QTest::mouseClick(record->recordButton(), Qt::LeftButton);
    settle();
    speak(1.5, 330.0);
    // The record button is not clicked a second time: Next has to stop the recording itself before
    // it uploads.
    record->navigationItem().rightBarButtonItem()->trigger();
    settle();
    // Checked before the cast, so a refusal by the server shows up with its own text and not
    // merely as a missing preview.
    EXPECT_TRUE(alerts().empty()) << (alerts().empty() ? "" : alerts()[0]->message());
    auto* preview = dynamic_cast<PlaybackViewController*>(nav->topViewController());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->uploadResponse());
    EXPECT_FALSE(preview->uploadResponse()->hasError());
    ASSERT_TRUE(preview->uploadResponse()->file()) << "the server returns a playable tone";

    preview->textField()->setText(std::string("Bells and me"));
    preview->navigationItem().rightBarButtonItem()->trigger();
    settle();
    pressSheet(2);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Item Saved to My Stuff"});
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Asks the server again instead of looking at the screen, so the typed name must really have
    // arrived there.
    auto mine = CommunicationManager::favoriteRequestWithRefId("2", Wishlist::No);
    ASSERT_FALSE(mine->hasError());
    bool found = false;
    for (const auto& entry : *mine->menuItems())
        found = found || entry->menuText() == "Bells and me";
    EXPECT_TRUE(found) << "the named voice tone is among the user's own items";
}

TEST_F(AgainstTheReferenceServer, DownloadItSendsTheThemeToTheStoredAddress) {
    // With an address stored, the first sheet action asks for confirmation, and button 1 of that
    // alert sends. Without one it would open the e-mail prompt instead.
    Properties::sharedInstance().setEmailAddress("ann@example.com");
    auto tone = std::shared_ptr<ToneResponse>(
        CommunicationManager::toneRequestWithImageId("1001", -1, ".mid", 0));
    ASSERT_FALSE(tone->hasError());
    auto preview = PlaybackViewController::create("PlaybackView", tone);
    push(preview);
    preview->navigationItem().rightBarButtonItem()->trigger();
    settle();
    pressSheet(0);
    pressAlert(1);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Tone sent to ann@example.com"});
    // Must be a fatal check: is_empty throws when the path does not exist.
    ASSERT_TRUE(std::filesystem::exists(serverDir_ / "outbox"));
    EXPECT_FALSE(std::filesystem::is_empty(serverDir_ / "outbox"));
}

TEST_F(AgainstTheReferenceServer, AWallpaperWithAJpegTargetIsSavedAsJpeg) {
    auto page = CommunicationManager::subMenuRequest(20, 0);
    ASSERT_FALSE(page->hasError());
    std::shared_ptr<ImageMenuItem> ripples;
    // The picture is looked up by its id, so its position on the page does not matter. Entries of
    // other kinds fail the cast and are passed over.
    for (const auto& entry : *page->menuItems())
        if (auto picture = std::dynamic_pointer_cast<ImageMenuItem>(entry);
            picture && picture->imageID() == "2004")
            ripples = picture;
    ASSERT_TRUE(ripples);
    auto screen = ViewManager::resolveViewFromMenuItem(ripples);
    // The demo catalogue's settings turn the Zorbing preview on.
    auto* preview = dynamic_cast<ZorbingPreviewController*>(screen.get());
    ASSERT_TRUE(preview);
    push(screen);
    ASSERT_FALSE(preview->wpImage()->image().isNull());
    preview->touchesBegan(UITouch{QPoint(20, 20), 1});
    pressSheet(1);
    ASSERT_EQ(alertMessages().size(), 1u);
    // With a start position of 0, rfind can only match at the very beginning, so this is a prefix
    // test: more text may follow the fixed part.
    EXPECT_EQ(alertMessages()[0].rfind(WallpaperPreviewActionSheet::kSavedText, 0), 0u)
        << alertMessages()[0];
    std::vector<std::filesystem::path> files;
    for (auto& entry : std::filesystem::directory_iterator(pictures()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".jpg");
    // The reader looks into the file, so PNG data under a .jpg name would pass the extension check
    // and still fail here.
    EXPECT_EQ(QImageReader(QString::fromStdString(files[0].string())).format(), "jpeg");
}

TEST_F(AgainstTheReferenceServer, ReturnOnThePersonaliseScreenPreviewsTheTextOnTheWallpaper) {
    auto page = CommunicationManager::subMenuRequest(21, 0);
    ASSERT_FALSE(page->hasError());
    ASSERT_FALSE(page->menuItems()->empty());
    auto screen = ViewManager::resolveViewFromMenuItem(page->menuItems()->front());
    auto* personalize = dynamic_cast<PersonalizeViewController*>(screen.get());
    ASSERT_TRUE(personalize);
    push(screen);
    personalize->personalizeText()->setText(std::string("Happy day"));
    // The key goes to the text field itself; no bar button is pressed, so Return alone has to
    // fetch and open the preview.
    QTest::keyClick(personalize->personalizeText(), Qt::Key_Return);
    settle();
    auto* preview = dynamic_cast<WallpaperPreviewController*>(nav->topViewController());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->imageResponse());
    EXPECT_FALSE(preview->imageResponse()->hasError());
    EXPECT_FALSE(preview->wpImage()->image().isNull());
}

TEST_F(AgainstTheReferenceServer, ASurveyIsAnsweredAndFeedbackSent) {
    auto survey = SurveyViewController::create("SurveyView",
                                               std::make_shared<SurveyMenuItem>("Quick survey", 1));
    push(survey);
    ASSERT_TRUE(alerts().empty());
    ASSERT_EQ(survey->pickerView()->numberOfRowsInComponent(0), 4);
    survey->pickerView()->selectRow(1, 0, false);
    survey->navigationItem().rightBarButtonItem()->trigger();
    settle();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Thanks! Your answer has been counted."});
    pressAlert(0);
    // The survey leaves only once its alert is answered. The feedback screen below is therefore
    // pushed onto the root again, and the same count of 1 serves as its final check.
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    auto feedback = FeedbackViewController::create(
        "FeedbackView",
        std::make_shared<FeedbackMenuItem>("Send feedback", 1, 0, 1, 500, "Tell us"));
    push(feedback);
    feedback->feedback()->setText("More bells, please.");
    feedback->navigationItem().rightBarButtonItem()->trigger();
    settle();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Thank you! We read every message."});
    pressAlert(0);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

} // namespace
