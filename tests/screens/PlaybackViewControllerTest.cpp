/*
 * Drives the tone preview screen against canned replies: what it plays, how its play control
 * follows the sound, and what each action of its sheet sends. The tone and the upload are built
 * and parsed locally, so opening the screen costs no request and the server's record shows just
 * what the actions sent. A typical test opens the screen, picks an action and compares requests,
 * alerts and the navigation stack. With an upload, an action first has the server create the tone
 * through request 135, and what follows uses the id it returned.
 */
#include "MediaScreensFixture.h"

#include "EMailPromptViewController.h"
#include "PlaybackViewController.h"
#include "ShareViewController.h"
#include "ToneResponse.h"
#include "ToneUploadResponse.h"

#include "LevelMeterView.h"
#include "UIButton.h"
#include "UITextField.h"

using namespace mediatest;

namespace {

// Builds the response from a raw reply body, as if it had been received; parse() has to run before
// the screen can read the fields. The T100 and 25 given here come back in the debit request as
// imageid and type.
std::shared_ptr<ToneResponse> themeTone(const std::string& file) {
    auto tone = std::make_shared<ToneResponse>(reply::tone("T100", "Theme Song", 25, file));
    tone->parse();
    return tone;
}

// The first two arguments return in request 135: V1 as voicefilekey and T1 as tempfilekey.
std::shared_ptr<ToneUploadResponse> upload(const std::string& file) {
    auto response = std::make_shared<ToneUploadResponse>(reply::upload("V1", "T1", file));
    response->parse();
    return response;
}

class TonePreview : public MediaScreensTest {
  protected:
    std::shared_ptr<PlaybackViewController> open(std::shared_ptr<ToneUploadResponse> uploaded = {},
                                                 std::uint32_t themeFrames = 8000) {
        auto screen =
            PlaybackViewController::create("PlaybackView", themeTone(wavBytes(themeFrames)));
        if (uploaded)
            screen->setUploadResponse(std::move(uploaded));
        // Pushed last, because the first appearance starts playing at once and chooses between
        // upload and theme at that moment.
        push(screen);
        return screen;
    }
    // Index 0 is Download It, 1 is Share It, 2 is Save and 3 cancels. Cancel is pressed directly
    // in its own test, since no action follows it.
    void chooseAction(const std::shared_ptr<PlaybackViewController>& screen, int index) {
        screen->navigationItem().rightBarButtonItem()->trigger();
        settle();
        pressSheet(index);
    }
    /// Plays the virtual device until every output stream has stopped.
    void playToTheEnd() {
        // The bound of 400 pulls turns a stream that does not stop into a failed expectation in
        // the test instead of a hang.
        for (int i = 0; i < 400 && device->runningOutputStreams() > 0; ++i) {
            device->pullOutput(800);
            settle(1);
        }
        settle();
    }
    AudioModule& module() { return delegate->audioModule(); }
};

TEST_F(TonePreview, FirstAppearancePlaysTheToneAndShowsItsTitle) {
    auto screen = open();
    EXPECT_EQ(screen->title(), "Preview");
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "Save");
    EXPECT_EQ(screen->textField()->textString(), "Theme Song");
    EXPECT_TRUE(screen->autoMusicPlayed());
    EXPECT_TRUE(module().isRunning());
    EXPECT_TRUE(shows(screen->stopButton(), "stop.png"));
    EXPECT_TRUE(screen->levelMeter()->isAttached());
    // The tone is played from a file with a fixed name. Its bytes are compared, whatever the
    // extension says; 8000 is the default length that open() gives the theme.
    EXPECT_EQ(Files::readAll(documents() / "temp.mp3"), wavBytes(8000));
}

TEST_F(TonePreview, TheUploadsToneIsPlayedInsteadOfTheTheme) {
    open(upload(wavBytes(1200)));
    // The lengths differ on purpose, 1200 against the theme's 8000, so equal bytes prove which of
    // the two tones was written.
    EXPECT_EQ(Files::readAll(documents() / "temp.mp3"), wavBytes(1200));
    EXPECT_TRUE(module().isRunning());
}

TEST_F(TonePreview, ThePlayControlStopsAndReplaysFromAFreshFile) {
    auto screen = open();
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(module().isRunning());
    EXPECT_TRUE(shows(screen->stopButton(), "play.png"));
    EXPECT_FALSE(screen->levelMeter()->isAttached());

    // Removed between the two taps, so finding the file afterwards proves that the replay wrote it
    // again and did not rely on the old one.
    std::filesystem::remove(documents() / "temp.mp3");
    QTest::mouseClick(screen->stopButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(std::filesystem::exists(documents() / "temp.mp3"));
    EXPECT_TRUE(module().isRunning());
    EXPECT_TRUE(shows(screen->stopButton(), "stop.png"));
}

TEST_F(TonePreview, TheEndOfPlaybackTurnsTheControlBackWithoutATap) {
    auto screen = open({}, 400);
    ASSERT_TRUE(module().isRunning());
    playToTheEnd();
    // Waits for the picture instead of checking it once, as the screen may learn of the end a
    // little after the device has run dry.
    EXPECT_TRUE(settleUntil([&] { return shows(screen->stopButton(), "play.png"); }));
    EXPECT_FALSE(module().isRunning());
    EXPECT_FALSE(screen->levelMeter()->isAttached());
}

TEST_F(TonePreview, SaveWithoutAnUploadSendsOneDebitForTheThemeAndReturnsToTheRoot) {
    server.reply(3, reply::text("Find it in My Stuff"));
    auto screen = open();
    chooseAction(screen, 2);
    // Without an upload there is no new tone to create, so the theme's own id goes straight into
    // the debit.
    EXPECT_TRUE(server.received(135).empty());
    auto debits = server.received(3);
    ASSERT_EQ(debits.size(), 1u);
    EXPECT_EQ(debits[0].param("type"), "25");
    EXPECT_EQ(debits[0].param("imageid"), "T100");
    EXPECT_EQ(debits[0].param("searchtext"), "");
    EXPECT_EQ(debits[0].param("rendertext"), "");
    EXPECT_EQ(debits[0].param("billingtype"), "-1");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Item Saved to My Stuff"});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(module().isRunning()) << "leaving the screen stops the sound";
}

TEST_F(TonePreview, WithAnUploadEveryActionCreatesTheToneUnderTheTypedNameFirst) {
    // One reply is enough for both actions below: the last reply of a queue keeps answering, so
    // each of them gets NEW9.
    server.reply(135, reply::text("NEW9"));
    server.reply(3, reply::text("ok"));
    auto screen = open(upload(wavBytes(800)));
    screen->textField()->setText(std::string("My Voice"));

    chooseAction(screen, 1); // "Share It"
    auto* share = dynamic_cast<ShareViewController*>(nav->topViewController());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->toneId(), std::optional<std::string>("NEW9"));
    nav->popViewControllerAnimated(false);
    settle();
    // Coming back shows the tone's title again, so the next action names it so.
    EXPECT_EQ(screen->textField()->textString(), "Theme Song");
    screen->textField()->setText(std::string("Second name"));

    chooseAction(screen, 2); // "Save"
    auto likes = server.received(135);
    ASSERT_EQ(likes.size(), 2u);
    EXPECT_EQ(likes[0].param("imagename"), "My Voice");
    EXPECT_EQ(likes[1].param("imagename"), "Second name");
    for (auto& like : likes) {
        // The theme's id is sent both times. The NEW9 returned to the first action does not
        // replace it for the second.
        EXPECT_EQ(like.param("imageid"), "T100");
        EXPECT_EQ(like.param("tempfilekey"), "T1");
        EXPECT_EQ(like.param("voicefilekey"), "V1");
    }
    auto debits = server.received(3);
    ASSERT_EQ(debits.size(), 1u);
    EXPECT_EQ(debits[0].param("imageid"), "NEW9");
    // One creation for Share It and one for Save, with the debit last because it needs the id that
    // the creation returns.
    EXPECT_EQ((server.order()), (std::vector<int>{135, 135, 3}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(TonePreview, ARefusedLikeItAbandonsTheActionAndKeepsTheScreen) {
    server.reply(135, reply::error("Name taken"));
    auto screen = open(upload(wavBytes(800)));
    chooseAction(screen, 2);
    EXPECT_TRUE(server.received(3).empty());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Name taken"});
    EXPECT_EQ(nav->topViewController(), screen.get());
    // The open sheet had disabled the button and hidden the back button. A failed action has to
    // undo both, or the user could neither retry nor leave.
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_FALSE(screen->navigationItem().hidesBackButton());
    EXPECT_TRUE(settleUntil([&] { return !loadingShowing(); }));
}

TEST_F(TonePreview, TheSheetDisablesTheBarUntilAnsweredAndCancelOnlyEnablesItAgain) {
    auto screen = open();
    screen->navigationItem().rightBarButtonItem()->trigger();
    settle();
    auto s = sheet();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->numberOfButtons(), 4);
    EXPECT_EQ(s->buttonTitleAtIndex(0), "Download It");
    EXPECT_EQ(s->buttonTitleAtIndex(1), "Share It");
    EXPECT_EQ(s->buttonTitleAtIndex(2), "Save");
    EXPECT_EQ(s->cancelButtonIndex(), 3);
    EXPECT_EQ(s->actionSheetStyle(), UIActionSheetStyle::BlackTranslucent);
    // While the sheet waits, neither a second action nor the way back is available, so the screen
    // cannot change underneath it.
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_TRUE(screen->navigationItem().hidesBackButton());
    pressSheet(3);
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_FALSE(screen->navigationItem().hidesBackButton());
    EXPECT_TRUE(server.received().empty());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(TonePreview, DownloadItWithoutAStoredAddressOpensTheEmailPrompt) {
    auto screen = open();
    chooseAction(screen, 0);
    auto* prompt = dynamic_cast<EMailPromptViewController*>(nav->topViewController());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->toneId(), std::optional<std::string>("T100"));
    // Opening the prompt sends nothing yet; it is only handed the tone's id.
    EXPECT_TRUE(server.received().empty());
}

TEST_F(TonePreview, DownloadItWithAStoredAddressAsksAndSendsToIt) {
    Properties::sharedInstance().setEmailAddress("me@example.com");
    server.reply(136, reply::gift("Sent to me@example.com"));
    auto screen = open();
    chooseAction(screen, 0);
    auto all = alerts();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->title(), "");
    EXPECT_EQ(all[0]->message(), "Send tone to: me@example.com?");
    EXPECT_EQ(all[0]->buttonTitleAtIndex(0), "Change");
    EXPECT_EQ(all[0]->buttonTitleAtIndex(1), "Send");
    pressAlert(1);
    auto gifts = server.received(136);
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0].param("imageid"), "T100");
    EXPECT_EQ(gifts[0].param("from"), "You");
    EXPECT_EQ(gifts[0].param("to"), "me@example.com|0|");
    EXPECT_EQ(gifts[0].param("msg"), "Quilloras.");
    EXPECT_EQ(gifts[0].param("fordownload"), "true");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Tone sent to me@example.com"});
}

TEST_F(TonePreview, TheConfirmationQuotesALongStoredAddressWhole) {
    // The address has 600 + 12 = 612 characters, which makes a message of 14 + 612 + 1 = 627. Text
    // cut to a fixed length on the way would fail the comparison.
    const std::string address = std::string(600, 'a') + "@example.com";
    Properties::sharedInstance().setEmailAddress(address);
    auto screen = open();
    chooseAction(screen, 0);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Send tone to: " + address + "?"});
}

TEST_F(TonePreview, ChangeOpensThePromptForTheCreatedTone) {
    Properties::sharedInstance().setEmailAddress("me@example.com");
    server.reply(135, reply::text("NEW9"));
    auto screen = open(upload(wavBytes(800)));
    chooseAction(screen, 0);
    pressAlert(0);
    auto* prompt = dynamic_cast<EMailPromptViewController*>(nav->topViewController());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->toneId(), std::optional<std::string>("NEW9"));
    // The tone is created before the question about the address is asked, so choosing Change
    // neither skips the creation nor repeats it, and the prompt works on NEW9 rather than T100.
    EXPECT_EQ(server.received(135).size(), 1u);
}

} // namespace
