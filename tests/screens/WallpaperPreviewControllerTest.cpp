/*
 * Drives the wallpaper preview, its action sheet and the personalise screen with taps and keys
 * against scripted server replies, then checks what the user sees and what lands on disk. A
 * picture test scripts the answers to request 2 first, then pushes a screen that fetches its
 * picture, and touches it to bring up a sheet for saving, sharing or cancelling. Results are read
 * back from the requests received, the alert texts and the picture folder. Cases looping inside
 * one test share the navigation stack and the scripted replies, so they reset these between
 * rounds.
 */
#include "MediaScreensFixture.h"

#include "ImageMenuItem.h"
#include "ImageResponse.h"
#include "PersonalizeViewController.h"
#include "ShareViewController.h"
#include "ViewManager.h"
#include "WallpaperPreviewActionSheet.h"
#include "WallpaperPreviewController.h"
#include "ZorbingPreviewController.h"

#include "UIImageView.h"
#include "UITextField.h"

#include <QImageReader>
#include <QTest>

using namespace mediatest;

namespace {

// The size handed over is the real length of the encoded thumbnail, so the item's declared size
// and its bytes agree. The op code matters to ViewManager, which picks the screen from it in the
// last test.
std::shared_ptr<ImageMenuItem> item(const std::string& id, std::int32_t opCode = 0) {
    const std::string thumb = pictureBytes(60, 90);
    return std::make_shared<ImageMenuItem>(id, "Sunset", opCode, std::int32_t(thumb.size()),
                                           Bytes::copyOf(thumb));
}

// The iterator throws when the folder does not exist, so a test expecting no files still needs the
// folder itself. The order of the result is unspecified; callers compare counts or check each file
// alike.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        out.push_back(entry.path());
    return out;
}

class WallpaperScreens : public MediaScreensTest {
  protected:
    // Screen can be named to open another preview class through the same steps; the item's op code
    // stays 0.
    template <class Screen = WallpaperPreviewController>
    std::shared_ptr<Screen> openPreview(const std::string& id, std::string renderText = {}) {
        auto screen = Screen::create("WallpaperPreviewView", item(id));
        // The text has to be in place before the push, because opening the screen sends the
        // picture request that carries it. With no text the setter is not called at all.
        if (!renderText.empty())
            screen->setRenderText(std::move(renderText));
        push(screen);
        return screen;
    }
};

TEST_F(WallpaperScreens, TallPicturesFitWholeAndOthersAreCentred) {
    struct Case {
        int width, height;
        UIViewContentMode mode;
    };
    // Heights 420 and 421 sit on either side of the change from centred to fitted. The 421 case is
    // also just 200 wide, so a picture need not fill a 320 width to be fitted.
    for (const Case& c : {Case{320, 480, UIViewContentMode::ScaleAspectFit},
                          Case{320, 420, UIViewContentMode::Center},
                          Case{200, 421, UIViewContentMode::ScaleAspectFit}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Each case expects exactly one request below, so those of earlier cases must not be
        // counted.
        server.clear();
        server.reply(2, reply::image("P1", ".png", ".png", pictureBytes(c.width, c.height)));
        auto screen = openPreview("P1");
        auto* view = screen->wpImage();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->contentMode(), c.mode);
        EXPECT_EQ(view->image().size(), QSizeF(c.width, c.height));
        EXPECT_TRUE(view->isUserInteractionEnabled());
        auto sent = server.received(2);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].param("imageid"), "P1");
        EXPECT_EQ(sent[0].param("extension"), ".png");
        EXPECT_EQ(sent[0].param("saving"), "0");
        // The parameter must be sent even when there is no personal text: present, and empty.
        EXPECT_TRUE(sent[0].hasParam("rendertext"));
        EXPECT_EQ(sent[0].param("rendertext"), "");
        nav->popToRootViewControllerAnimated(false);
        settle();
        // Without this the next case could be answered with this case's picture and fail on its
        // size.
        server.replyReset(2);
    }
}

TEST_F(WallpaperScreens, OneOrTwoTapsOpenTheSheetAndAThirdDoesNot) {
    server.reply(2, reply::image("P1", ".png", ".png", pictureBytes(320, 480)));
    auto screen = openPreview("P1");
    // A real click on the picture reaches the screen.
    QTest::mouseClick(screen->wpImage(), Qt::LeftButton, {}, QPoint(100, 100));
    settle();
    auto s = sheet();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->numberOfButtons(), 2);
    EXPECT_EQ(s->buttonTitleAtIndex(0), "Save as Wallpaper");
    EXPECT_EQ(s->buttonTitleAtIndex(1), "Cancel");
    EXPECT_EQ(s->cancelButtonIndex(), 1);
    EXPECT_EQ(s->actionSheetStyle(), UIActionSheetStyle::BlackTranslucent);
    // Cancel has to close the sheet here, or the check after the next touch could be met by this
    // old one.
    pressSheet(1);
    EXPECT_FALSE(sheet());

    // The second value is the tap count: 2 still opens the sheet, while 3 below leaves the screen
    // as it is.
    screen->touchesBegan(UITouch{QPoint(10, 10), 2});
    settle();
    ASSERT_TRUE(sheet());
    pressSheet(1);

    screen->touchesBegan(UITouch{QPoint(10, 10), 3});
    settle();
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(WallpaperScreens, SavingWithTheSameExtensionsWritesThePreviewWithoutAnotherRequest) {
    // The picture's own extension and the target are both .png, so the downloaded bytes already
    // are what should be saved and the request count stays at 1.
    server.reply(2, reply::image("P1", ".png", ".png", pictureBytes(320, 420)));
    auto screen = openPreview("P1");
    screen->touchesBegan(UITouch{QPoint(10, 10), 1});
    pressSheet(0);
    EXPECT_EQ(server.received(2).size(), 1u);
    ASSERT_EQ(alertMessages().size(), 1u);
    // Searching from position 0 backwards makes this a prefix test: the alert may go on after the
    // fixed text.
    EXPECT_EQ(alertMessages()[0].rfind(WallpaperPreviewActionSheet::kSavedText, 0), 0u)
        << alertMessages()[0];
    auto files = filesIn(pictures());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".png");
    // The suffix alone would not prove the format; the reader also has to recognise the content.
    EXPECT_EQ(QImageReader(QString::fromStdString(files[0].string())).format(), "png");
}

TEST_F(WallpaperScreens, SavingWithADifferentTargetFetchesAgainAndWritesAJpeg) {
    // Replies are used in order and the last one serves again: the PNG goes to the preview, the
    // JPEG to both saves, which makes three requests from two replies.
    server.reply(2, reply::image("P1", ".png", ".jpg", pictureBytes(320, 480)));
    server.reply(2, reply::image("P1", ".png", ".jpg", pictureBytes(320, 480, "JPG")));
    auto screen = openPreview("P1", "Happy day");
    EXPECT_EQ(server.received(2)[0].param("rendertext"), "Happy day");
    for (int round = 0; round < 2; ++round) {
        screen->touchesBegan(UITouch{QPoint(10, 10), 1});
        pressSheet(0);
        pressAlert(0);
    }
    auto sent = server.received(2);
    ASSERT_EQ(sent.size(), 3u);
    // Entry 0 is the preview's own request, so the saves start at 1.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].param("imageid"), "P1");
        EXPECT_EQ(sent[i].param("extension"), ".jpg");
        EXPECT_EQ(sent[i].param("saving"), "1");
        EXPECT_EQ(sent[i].param("rendertext"), "Happy day");
    }
    // Two saves, two files: the album never overwrites.
    auto files = filesIn(pictures());
    ASSERT_EQ(files.size(), 2u);
    for (auto& file : files) {
        EXPECT_EQ(file.extension(), ".jpg");
        EXPECT_EQ(QImageReader(QString::fromStdString(file.string())).format(), "jpeg");
    }
    // The preview keeps its own download.
    EXPECT_EQ(screen->imageResponse()->targetExtension(), ".jpg");
    EXPECT_EQ(screen->wpImage()->contentMode(), UIViewContentMode::ScaleAspectFit);
}

TEST_F(WallpaperScreens, WithoutAPictureThePreviewSaysWhyAndGoesBack) {
    struct Case {
        const char* name;
        std::string reply;
        std::string message;
    };
    // The first case shows the server's own words unchanged. In the second the reply is well
    // formed but its bytes are no picture, so the text comes from the client.
    for (const Case& c :
         {Case{"refused text", reply::error("The personal text holds a control character."),
               "The personal text holds a control character."},
          Case{"undecodable picture", reply::image("P1", ".png", ".png", "not a picture"),
               WallpaperPreviewController::kUnreadablePictureText}}) {
        SCOPED_TRACE(c.name);
        server.replyReset(2);
        server.reply(2, c.reply);
        // Kept to compare after OK: going back must end on the very screen that was on top before
        // the preview opened.
        auto* before = nav->topViewController();
        auto screen = openPreview("P1", "Hi");
        EXPECT_EQ(alertMessages(), std::vector<std::string>{c.message});
        screen->touchesBegan(UITouch{QPoint(10, 10), 1});
        EXPECT_FALSE(sheet()) << "there is nothing to save";
        pressAlert(0);
        settle();
        EXPECT_EQ(nav->topViewController(), before) << "OK goes back";
    }
}

TEST_F(WallpaperScreens, AFailedSaveSaysWhy) {
    struct Case {
        const char* name;
        std::string full;
        std::string message;
    };
    // The preview itself succeeds here. Its target differs from its own extension, so saving sends
    // a second request, and that one gets the failing reply.
    for (const Case& c :
         {Case{"refused full picture", reply::error("You have 2 credits; this costs 5."),
               "You have 2 credits; this costs 5."},
          Case{"undecodable full picture", reply::image("P1", ".png", ".jpg", "not a picture"),
               WallpaperPreviewActionSheet::kUnreadableText}}) {
        SCOPED_TRACE(c.name);
        server.replyReset(2);
        server.reply(2, reply::image("P1", ".png", ".jpg", pictureBytes(320, 480)));
        server.reply(2, c.full);
        auto screen = openPreview("P1");
        screen->touchesBegan(UITouch{QPoint(10, 10), 1});
        ASSERT_TRUE(sheet());
        pressSheet(0);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{c.message});
        // A failed save must not leave an empty or partial file behind.
        EXPECT_TRUE(filesIn(pictures()).empty());
        pressAlert(0);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(WallpaperScreens, ThePersonalTextTakesFortyCharactersInAnyScript) {
    auto screen = PersonalizeViewController::create("PersonalizeView", item("P5", 1));
    push(screen);
    UITextField* field = screen->personalizeText();
    ASSERT_TRUE(field && screen->remainingCharacters());
    EXPECT_EQ(screen->remainingCharacters()->textString(), "40 characters left");
    // Whole characters as an input method sends them: letters, letters with combining
    // accents, emoji outside the basic plane.
    auto typeCharacters = [field](const QString& character, int times) {
        for (int i = 0; i < times; ++i)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, character, Qt::NoModifier);
    };
    struct Case {
        const char* name;
        QString character;
    };
    // The combining and emoji characters take two UTF-16 units each, so 40 of them make a QString
    // of 80. A limit counting units would stop them at 20.
    for (const Case& c : {Case{"Latin", "a"}, Case{"Cyrillic", QString::fromUtf8("\xd0\x96")},
                          Case{"combining", QString::fromUtf8("e\xcc\x81")},
                          Case{"emoji", QString::fromUtf8("\xf0\x9f\x8e\x89")}}) {
        SCOPED_TRACE(c.name);
        // The previous case leaves the field full at 40, where nothing more could be typed.
        field->clear();
        typeCharacters(c.character, 39);
        EXPECT_EQ(screen->remainingCharacters()->textString(), "1 character left");
        // 39 plus 5 is 44 key events: the first fills the last place and the other four must be
        // dropped without changing the text.
        typeCharacters(c.character, 5);
        EXPECT_EQ(field->text(), c.character.repeated(40));
        EXPECT_EQ(screen->remainingCharacters()->textString(), "0 characters left");
    }
}

TEST_F(WallpaperScreens, ZorbAFriendOpensTheShareScreenForThePicture) {
    server.reply(2, reply::image("P9", ".png", ".png", pictureBytes(320, 420)));
    auto screen = openPreview<ZorbingPreviewController>("P9");
    screen->touchesBegan(UITouch{QPoint(10, 10), 1});
    auto s = sheet();
    ASSERT_TRUE(s);
    // The extra button comes first, which moves saving to index 1 and cancelling to 2, one further
    // than on the plain preview.
    ASSERT_EQ(s->numberOfButtons(), 3);
    EXPECT_EQ(s->buttonTitleAtIndex(0), "Zorb a Friend");
    EXPECT_EQ(s->buttonTitleAtIndex(1), "Save as Wallpaper");
    EXPECT_EQ(s->cancelButtonIndex(), 2);
    pressSheet(0);
    auto* share = dynamic_cast<ShareViewController*>(nav->topViewController());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->toneId(), std::optional<std::string>("P9"));

    // The preview has to be on top again before it is touched; it is the same screen object, so
    // this also shows that its picture can still be saved after sharing.
    nav->popViewControllerAnimated(false);
    settle();
    screen->touchesBegan(UITouch{QPoint(10, 10), 1});
    pressSheet(1);
    ASSERT_EQ(alertMessages().size(), 1u);
    EXPECT_EQ(alertMessages()[0].rfind(WallpaperPreviewActionSheet::kSavedText, 0), 0u)
        << alertMessages()[0];
    EXPECT_EQ(filesIn(pictures()).size(), 1u);
}

TEST_F(WallpaperScreens, ReturnOnThePersonaliseScreenOpensAPreviewWithTheText) {
    server.reply(2, reply::image("P5", ".png", ".png", pictureBytes(320, 480)));
    auto screen = PersonalizeViewController::create("PersonalizeView", item("P5", 1));
    push(screen);
    EXPECT_TRUE(screen->personalizeText()->isFirstResponder());
    // Decoded off the UI thread, shown when it is.
    EXPECT_TRUE(settleUntil([&] { return !screen->previewImage()->image().isNull(); }));
    screen->personalizeText()->setText(std::string("Happy day"));
    QTest::keyClick(screen->personalizeText(), Qt::Key_Return);
    settle();
    auto* preview = dynamic_cast<WallpaperPreviewController*>(nav->topViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->renderText(), "Happy day");
    // The one request belongs to the preview that Return opened; the personalise screen sends none
    // of this kind for the image it shows.
    ASSERT_EQ(server.received(2).size(), 1u);
    EXPECT_EQ(server.received(2)[0].param("rendertext"), "Happy day");
    // Back on the personalise screen the text is still there.
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(screen->personalizeText()->textString(), "Happy day");
}

TEST_F(WallpaperScreens, ViewResolutionOpensTheMediaScreens) {
    EXPECT_TRUE(dynamic_cast<PersonalizeViewController*>(
        ViewManager::resolveViewFromMenuItem(item("1", 1)).get()));
    for (int opCode : {0, 2}) {
        auto screen = ViewManager::resolveViewFromMenuItem(item("1", opCode));
        ASSERT_TRUE(dynamic_cast<WallpaperPreviewController*>(screen.get()));
        // The cast above would also succeed for a derived class, so the plain preview needs this
        // second check.
        EXPECT_FALSE(dynamic_cast<ZorbingPreviewController*>(screen.get()));
        EXPECT_EQ(screen->nibName(), "WallpaperPreviewView");
    }
    // This changes shared properties, so the checks that expect the plain preview for op code 0
    // have to run before it.
    Properties::sharedInstance().updatePropertiesFrom({{"isZorbingApp", "1"}});
    EXPECT_TRUE(dynamic_cast<ZorbingPreviewController*>(
        ViewManager::resolveViewFromMenuItem(item("1", 0)).get()));
}

} // namespace
