/*
 * Follows a voice tone from the record screen to the saved item: the theme and its limits are
 * fetched, sound from a virtual microphone is recorded to a file, the file is uploaded, and the
 * preview names and saves the result. Other tests cover the edges: no microphone, a refused
 * upload, leaving with an unsaved recording. The audio module outlives the screens, so its packet
 * count and delegate are checked when screens come and go. Requests are answered by canned replies
 * and recorded, which lets a test compare their contents and order.
 */
#include "MediaScreensFixture.h"

#include "AQProgressBarListener.h"
#include "PlaybackViewController.h"
#include "RecordViewController.h"
#include "ToneMenuItem.h"
#include "ToneUploadResponse.h"
#include "Utilities.h"
#include "ViewManager.h"

#include "CALayer.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIProgressView.h"
#include "UITextField.h"

#include <QTest>

using namespace mediatest;

namespace {

class VoiceToneRoad : public MediaScreensTest {
  protected:
    void SetUp() override {
        MediaScreensTest::SetUp();
        // Both replies are needed by every screen opened here, since its first appearance asks for
        // the tone and for its limits. They stay in force when a test opens several screens,
        // because the last reply of a queue is repeated.
        server.reply(2, reply::tone("T100", "Theme Song", 25, wavBytes(4000)));
        server.reply(134, reply::toneInfo(30000, 77));
    }

    std::shared_ptr<RecordViewController> open() {
        // Built through the menu item, so the choice of the record screen for a tone item is
        // tested along with it.
        auto screen =
            std::dynamic_pointer_cast<RecordViewController>(ViewManager::resolveViewFromMenuItem(
                std::make_shared<ToneMenuItem>("Record your voice", 1, "REF5")));
        // Not an ASSERT, because GoogleTest's fatal assertions only work in functions that return
        // void. A failed cast gives the caller a null pointer.
        EXPECT_TRUE(screen);
        if (screen)
            push(screen);
        return screen;
    }

    // One button, three effects: it starts a recording, stops the one under way, or, while
    // something plays, only stops the playback.
    void tapRecord(const std::shared_ptr<RecordViewController>& screen) {
        QTest::mouseClick(screen->recordButton(), Qt::LeftButton);
        settle();
    }
    void next(const std::shared_ptr<RecordViewController>& screen) {
        screen->navigationItem().rightBarButtonItem()->trigger();
        settle();
    }
    PlaybackViewController* preview() {
        return dynamic_cast<PlaybackViewController*>(nav->topViewController());
    }
    AudioModule& module() { return delegate->audioModule(); }

    /// Record says why nothing records, once a launch; Next then stays disabled, with nothing
    /// uploaded.
    void recordWithoutAWorkingMicrophone() {
        auto screen = open();
        tapRecord(screen);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"No microphone is available."});
        EXPECT_FALSE(module().isRunning());
        EXPECT_TRUE(shows(screen->recordButton(), "record.png"));
        EXPECT_FALSE(screen->recordingText()->isVisible());
        pressAlert(0);

        // The second tap must stay silent, but it must not start anything either.
        tapRecord(screen);
        EXPECT_TRUE(alertMessages().empty());
        EXPECT_FALSE(module().isRunning());
        EXPECT_FALSE(nextEnabled(screen));
        // Triggered although it is disabled, to show that the handler is not reached by this way
        // round the button.
        next(screen);
        EXPECT_TRUE(server.received(MediaScreensServer::kUpload).empty());
        EXPECT_FALSE(preview());
    }
    bool nextEnabled(const std::shared_ptr<RecordViewController>& screen) {
        return screen->navigationItem().rightBarButtonItem()->isEnabled();
    }
    /// What the back button (or Escape) does on the screen.
    void pressBack() {
        nav->pressBackButton();
        settle();
    }
};

TEST_F(VoiceToneRoad, RecordUploadPreviewAndSaveUnderTheEditedName) {
    // 2400 frames against the theme's 4000, so the bytes in temp.mp3 tell later which of the two
    // is being played.
    const std::string voiced = wavBytes(2400);
    server.reply(MediaScreensServer::kUpload, reply::upload("V1", "T1", voiced));
    server.reply(135, reply::text("NEW9"));
    server.reply(3, reply::text("ok"));
    auto screen = open();
    ASSERT_TRUE(screen);

    // The theme and the limits are fetched once, on the first appearance.
    EXPECT_EQ(screen->title(), "Record your voice");
    auto tones = server.received(2);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].param("imageid"), "REF5");
    EXPECT_EQ(tones[0].param("parentid"), "-1");
    EXPECT_EQ(tones[0].param("extension"), ".mid");
    EXPECT_EQ(tones[0].param("saving"), "0");
    ASSERT_EQ(server.received(134).size(), 1u);
    EXPECT_EQ(server.received(134)[0].param("imageid"), "REF5");
    EXPECT_EQ(screen->timeRemaining()->textString(), "0:30");
    EXPECT_EQ(screen->timeElapsed()->textString(), "0:00");
    EXPECT_TRUE(screen->recordingText()->isHidden());
    EXPECT_TRUE(screen->loadingView()->isHidden());
    EXPECT_TRUE(shows(screen->recordButton(), "record.png"));

    // Animations run for this tap, so the pulse on the label can be seen.
    UIView::setAnimationsEnabled(true);
    tapRecord(screen);
    const CABasicAnimation* pulse =
        CALayer::layerOf(screen->recordingText()).animationForKey("opacity");
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->repeatCount, 100);
    EXPECT_TRUE(pulse->autoreverses);
    UIView::setAnimationsEnabled(false);
    EXPECT_TRUE(module().isRunning());
    EXPECT_FALSE(screen->recordingText()->isHidden());
    EXPECT_TRUE(shows(screen->recordButton(), "stop.png"));
    ASSERT_TRUE(screen->progressBarListener());
    EXPECT_TRUE(screen->progressBarListener()->isRunning());
    // The limit of 30000 from the server is in milliseconds; the progress bar counts in seconds.
    EXPECT_FLOAT_EQ(screen->progressBarListener()->progressMax(), 30.0f);
    EXPECT_FLOAT_EQ(screen->progressBarListener()->_refreshHz(), 1.0f / 30.0f);
    speak(0.5);
    // Makes sure that sound has arrived before Next is pressed, so the upload below has something
    // to carry.
    ASSERT_TRUE(settleUntil([&] { return screen->progressBar()->progress() > 0.0f; }));

    // "Next" during the recording stops it, then uploads exactly the file written.
    next(screen);
    EXPECT_TRUE(screen->recordingText()->isHidden());
    EXPECT_GT(module().audioRecorder().mPacketsWritten.load(), 0);
    auto uploads = server.received(MediaScreensServer::kUpload);
    ASSERT_EQ(uploads.size(), 1u);
    const auto recorded = Files::readAll(temporary() / "recordedFile.wav");
    ASSERT_TRUE(recorded);
    // A plain WAV header takes 44 bytes, so a larger file holds sound as well.
    EXPECT_GT(recorded->size(), 44u);
    EXPECT_EQ(uploads[0].body, *recorded);
    // The 77 came with the limits from request 134 and is returned with the upload as a header, as
    // the body is the bare file.
    EXPECT_EQ(uploads[0].header("themeid"), "77");

    auto* playback = preview();
    ASSERT_TRUE(playback);
    ASSERT_TRUE(playback->uploadResponse());
    // The preview receives the same response object, so the theme is not fetched a second time;
    // the order of requests below has a single 2.
    EXPECT_EQ(playback->toneResponse(), screen->toneResponse());
    // The preview plays the tone the server made of the upload.
    EXPECT_EQ(Files::readAll(documents() / "temp.mp3"), voiced);
    EXPECT_TRUE(module().isRunning());

    playback->textField()->setText(std::string("Ann's tone"));
    playback->navigationItem().rightBarButtonItem()->trigger();
    settle();
    pressSheet(2);
    auto likes = server.received(135);
    ASSERT_EQ(likes.size(), 1u);
    EXPECT_EQ(likes[0].param("imagename"), "Ann's tone");
    EXPECT_EQ(likes[0].param("imageid"), "T100");
    EXPECT_EQ(likes[0].param("tempfilekey"), "T1");
    EXPECT_EQ(likes[0].param("voicefilekey"), "V1");
    ASSERT_EQ(server.received(3).size(), 1u);
    EXPECT_EQ(server.received(3)[0].param("imageid"), "NEW9");
    EXPECT_EQ(server.received(3)[0].param("type"), "25");
    // Each step depends on the one before: the limits supply the theme id for the upload, the
    // upload the keys for 135, and 135 the id for the debit.
    EXPECT_EQ((server.order()), (std::vector<int>{2, 134, MediaScreensServer::kUpload, 135, 3}));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Item Saved to My Stuff"});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(VoiceToneRoad, NextAndListenWaitForARecording) {
    auto screen = open();
    // Nothing recorded: Next would only have put the theme tone itself in the user's list.
    EXPECT_FALSE(nextEnabled(screen));
    EXPECT_FALSE(screen->playButton()->isEnabled());
    // The disabled button is triggered all the same; the screen must stay where it is.
    next(screen);
    EXPECT_FALSE(preview());
    EXPECT_EQ(nav->topViewController(), screen.get());

    // Next may stop a recording under way; Listen waits until it has ended.
    tapRecord(screen);
    EXPECT_TRUE(nextEnabled(screen));
    EXPECT_FALSE(screen->playButton()->isEnabled());
    speak(0.3);
    tapRecord(screen);
    EXPECT_TRUE(nextEnabled(screen));
    EXPECT_TRUE(screen->playButton()->isEnabled());
    EXPECT_EQ(screen->timeElapsed()->textString(), "0:00"); // under a second

    // Listen shows that it plays, and plays the recording back to its end.
    QTest::mouseClick(screen->playButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->playButton()->text().toStdString(), "Stop");
    EXPECT_EQ(screen->playButton()->accessibleName().toStdString(), "Stop playing the recording");
    EXPECT_TRUE(module().isRunning());
    // Ends when playback does, or after 200 pulls, so a player that never finishes fails the check
    // below and does not hang the test.
    for (int i = 0; i < 200 && module().isRunning(); ++i) {
        device->pullOutput(800);
        settle(1);
    }
    EXPECT_TRUE(settleUntil([&] { return screen->playButton()->text() == "Listen"; }));
    EXPECT_EQ(screen->playButton()->accessibleName().toStdString(), "Play the recording");

    // Listen again, then stop it with the same button.
    QTest::mouseClick(screen->playButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(module().isRunning());
    QTest::mouseClick(screen->playButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(module().isRunning());
    EXPECT_EQ(screen->playButton()->text().toStdString(), "Listen");
}

TEST_F(VoiceToneRoad, LeavingWithARecordingAsksFirst) {
    // Nothing recorded: the back button leaves at once.
    auto screen = open();
    pressBack();
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // During a recording: it stops, and the user is asked; keeping it stays on the screen.
    screen = open();
    tapRecord(screen);
    speak(0.3);
    pressBack();
    EXPECT_EQ(alertMessages(),
              std::vector<std::string>{"Your recording is not saved. Throw it away?"});
    // The recording stops as soon as the question appears, before it is answered. Keeping it
    // therefore means keeping what was recorded so far, not going on.
    EXPECT_FALSE(module().isRunning());
    EXPECT_TRUE(shows(screen->recordButton(), "record.png"));
    pressBack(); // asked once, not twice
    EXPECT_EQ(alerts().size(), 1u);
    pressAlert(0); // Keep
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_TRUE(screen->hasRecording());
    EXPECT_TRUE(nextEnabled(screen));

    // Throwing it away leaves the screen.
    pressBack();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().back()->buttonTitleAtIndex(1), "Throw Away");
    pressAlert(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // Throwing away also sets the recorder's count back, so nothing of this recording is left in
    // the shared module.
    EXPECT_EQ(module().audioRecorder().mPacketsWritten.load(), 0);
}

TEST_F(VoiceToneRoad, WithoutAMicrophoneRecordSaysSoOnceAndNextUploadsNothing) {
    device->setInputChannelCount(0);
    recordWithoutAWorkingMicrophone();
}

TEST_F(VoiceToneRoad, AMicrophoneThatDoesNotOpenIsNoMicrophone) {
    // The channel count is left alone here, so it cannot give the trouble away. The user must
    // still see the same message as with no input at all.
    device->setAvailable(true, false);
    recordWithoutAWorkingMicrophone();
}

TEST_F(VoiceToneRoad, ComingBackFromThePreviewUploadsTheSameRecordingAgain) {
    server.reply(MediaScreensServer::kUpload, reply::upload("V1", "T1", wavBytes(800)));
    auto screen = open();
    tapRecord(screen);
    speak(0.3);
    ASSERT_TRUE(settleUntil([&] { return screen->progressBar()->progress() > 0.0f; }));
    // Stopped by hand this time, so both presses of Next find a finished recording and only have
    // to upload it.
    tapRecord(screen);
    EXPECT_TRUE(shows(screen->recordButton(), "record.png"));
    next(screen);
    ASSERT_TRUE(preview());
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(server.received(2).size(), 1u) << "the theme is fetched only once";

    next(screen);
    auto uploads = server.received(MediaScreensServer::kUpload);
    ASSERT_EQ(uploads.size(), 2u);
    // Equal bodies show that going to the preview and back neither loses the recording nor changes
    // the file.
    EXPECT_EQ(uploads[0].body, uploads[1].body);
}

TEST_F(VoiceToneRoad, ARecordingLeftByAnEarlierScreenDoesNotCount) {
    auto first = open();
    tapRecord(first);
    speak(0.3);
    tapRecord(first);
    // Fatal, because the zero expected further down proves nothing unless there was something to
    // clear.
    ASSERT_GT(module().audioRecorder().mPacketsWritten.load(), 0);
    // Popping directly passes by the back button and its question, so the recording is left behind
    // without having been thrown away.
    nav->popToRootViewControllerAnimated(false);
    settle();

    auto second = open();
    // Opening the new screen clears the count. Otherwise Next would be enabled and would upload
    // sound made on another screen.
    EXPECT_EQ(module().audioRecorder().mPacketsWritten.load(), 0);
    EXPECT_FALSE(nextEnabled(second));
    next(second);
    EXPECT_TRUE(server.received(MediaScreensServer::kUpload).empty());
    EXPECT_FALSE(preview());
}

TEST_F(VoiceToneRoad, ARefusedUploadKeepsTheScreenAndTheRecording) {
    server.reply(MediaScreensServer::kUpload, reply::error("Upload too large"));
    auto screen = open();
    tapRecord(screen);
    speak(0.2);
    // Pressed during the recording, so the file is completed first and only then refused. It has
    // to survive the refusal for the user to try again.
    next(screen);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Upload too large"});
    EXPECT_EQ(nav->topViewController(), screen.get());
    EXPECT_TRUE(std::filesystem::exists(temporary() / "recordedFile.wav"));
    pressAlert(0);
    EXPECT_EQ(nav->topViewController(), screen.get());
}

TEST_F(VoiceToneRoad, TheRecordButtonStopsPlaybackBeforeItRecords) {
    auto screen = open();
    // Started on the module directly, since Listen is disabled until something has been recorded.
    module().playFile(Utilities::writeFileToTempDirectory("temp.mp3", wavBytes(8000)).string());
    ASSERT_TRUE(module().isRunning());
    tapRecord(screen);
    EXPECT_FALSE(module().isRunning());
    EXPECT_TRUE(screen->recordingText()->isHidden());
    // The first tap was spent on stopping the sound; only this second one records.
    tapRecord(screen);
    EXPECT_TRUE(module().audioRecorder().IsRunning());
}

TEST_F(VoiceToneRoad, LeavingTheScreenStopsTheRecordingAndClearsTheDelegate) {
    auto screen = open();
    // The cast picks the delegate part of the screen object, whose address may differ from that of
    // the screen itself.
    EXPECT_EQ(module().delegate(), static_cast<AudioModuleDelegate*>(screen.get()));
    tapRecord(screen);
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(module().isRunning());
    // The module lives on after the screen, so a delegate left in place would become a dangling
    // pointer once the screen is destroyed.
    EXPECT_EQ(module().delegate(), nullptr);
    EXPECT_TRUE(screen->recordingText()->isHidden());
}

TEST_F(VoiceToneRoad, TheLongestTimeShowsInWholeSeconds) {
    struct Case {
        std::int32_t maxRecordTime;
        const char* shown;
    };
    // Milliseconds become whole seconds by dropping the rest: 1500 shows as 0:1, not rounded up to
    // 2. The seconds are not padded, so 5000 gives 0:5.
    for (const Case& c : {Case{30000, "0:30"}, Case{5000, "0:5"}, Case{1500, "0:1"}}) {
        SCOPED_TRACE(c.maxRecordTime);
        // Without the reset the older reply would answer first: in the second round the queue
        // would hold 30000 and then 5000, and the screen would show 0:30.
        server.replyReset(134);
        server.reply(134, reply::toneInfo(c.maxRecordTime, 77));
        auto screen = open();
        EXPECT_EQ(screen->timeRemaining()->textString(), c.shown);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

} // namespace
