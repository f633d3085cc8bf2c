/*
 * Drives the audio module through playback, recording, interruptions and route changes on a test
 * device. The tests pull output and push input by hand, so time passes only as far as they ask,
 * and they drain the main loop to let posted events arrive. Results are read from the delegate,
 * from counted notifications, from printed messages and from the module's own player and recorder.
 * Delegates live on the stack of a test, so they are detached wherever the module would go on
 * after them within that test.
 */
#include "AudioClassesSupport.h"

#include "AudioModule.h"

using namespace audiotest;

namespace {

// Notes the thread as well as the count, since a delegate has to hear on the main thread whichever
// thread noticed the end of playback.
struct ToneScreen : AudioModuleDelegate {
    int stopped = 0;
    std::thread::id thread;
    void playbackQueueStopped() override {
        ++stopped;
        thread = std::this_thread::get_id();
    }
};

// Overrides nothing, so reports about playback end in the default of the interface.
struct RecordScreen : AudioModuleDelegate {}; // no play control

} // namespace

class AudioModuleTest : public AudioClassesTest {
  protected:
    void SetUp() override {
        // The base comes first: it supplies the scratch directory and redirects the temporary one,
        // which the files below and the recordings use.
        AudioClassesTest::SetUp();
        module = std::make_unique<AudioModule>();
        tone = scratch.file("test.mp3");
        writeWav(tone, 8000, 1, sine(8000, 1, 4000));
        writeWav(scratch.file("sound1.wav"), 8000, 1, sine(8000, 1, 4000));
    }
    void TearDown() override {
        // The module goes before the base class takes the test surroundings down, so it is never
        // left running without them.
        module.reset();
        AudioClassesTest::TearDown();
    }
    // Recording tests look at how many frames arrive, not at what they contain.
    void pushSilence(unsigned frames) { pushIn(std::vector<float>(frames, 0.0f), 1); }

    std::unique_ptr<AudioModule> module;
    std::string tone;
};

TEST_F(AudioModuleTest, TheDelegateHearsOnTheMainThreadWhenATonePlaysOut) {
    ToneScreen screen;
    module->setDelegate(&screen);
    module->playFile(tone);
    EXPECT_TRUE(module->isRunning());
    EXPECT_NE(module->getPlayQueue(), nullptr);
    // The limit of 100000 frames is far above the 4000 of the tone, so playback ends because the
    // tone is over.
    playOut(100000, 1000);
    EXPECT_FALSE(module->isRunning());
    EXPECT_EQ(screen.stopped, 1);
    EXPECT_EQ(screen.thread, std::this_thread::get_id());

    // A stop asked for by a screen is reported too; a delegate without a play control and no
    // delegate at all are fine.
    module->playFile(tone);
    module->stopAllAudio();
    // Whatever the stop has posted to the main loop must run before the count is read.
    loop->drain();
    EXPECT_EQ(screen.stopped, 2);
    RecordScreen record;
    module->setDelegate(&record);
    module->playFile(tone);
    module->stopAllAudio();
    module->setDelegate(nullptr);
    module->playFile(tone);
    playOut(100000, 1000);
    // Still 2: neither the playback under the other delegate nor the one without a delegate may
    // reach the screen that was replaced.
    EXPECT_EQ(screen.stopped, 2);
}

TEST_F(AudioModuleTest, PlaybackAndRecordingExcludeEachOther) {
    module->playFile(scratch.file("sound1.wav"));
    ASSERT_EQ(module->audioPlayer().mRunning.load(), 1u);
    // No stop is asked for here; starting to record has to end playback by itself, and playFile
    // below has to end the recording in the same way.
    module->recordToFile("recordedFile.wav");
    EXPECT_EQ(module->audioPlayer().mRunning.load(), 0u);
    EXPECT_TRUE(module->audioRecorder().IsRunning());
    EXPECT_NE(module->getRecordQueue(), nullptr);
    EXPECT_EQ(device->runningOutputStreams(), 0u);
    // An input queue drops a partly filled buffer when it stops, so frames are pushed in multiples
    // of 801 and all 1602 are expected to be written.
    pushSilence(801 * 2);

    module->playFile(tone);
    EXPECT_FALSE(module->audioRecorder().IsRunning());
    EXPECT_EQ(module->audioRecorder().mFileID, nullptr); // closed: the recording is complete
    EXPECT_EQ(module->audioRecorder().mPacketsWritten.load(), 801 * 2);
    // The bare name given to recordToFile lands in the temporary directory. The size is 44 bytes
    // of header and 1602 frames of 2 bytes, 3248 in all.
    EXPECT_EQ(readBytes((Directories::temporary() / "recordedFile.wav").string()).size(),
              44u + 2 * 801 * 2);
    EXPECT_EQ(module->audioPlayer().mRunning.load(), 1u);
    module->stopAllAudio();
    EXPECT_FALSE(module->isRunning());
}

TEST_F(AudioModuleTest, AnInterruptionStopsPlaybackAndDisposesTheQueue) {
    for (bool withDelegate : {false, true}) {
        SCOPED_TRACE(withDelegate);
        ToneScreen screen;
        module->setDelegate(withDelegate ? &screen : nullptr);
        NotificationCounter stopped("playbackQueueStopped");
        module->playFile(scratch.file("sound1.wav"));
        // 500 of the file's 4000 frames are taken, so the interruption comes in the middle of the
        // sound.
        device->pullOutput(500);
        CapturedOutput output;
        device->raiseInterruption(kAudioSessionBeginInterruption);
        loop->drain();
        // The captured text becomes available only through take(), so it has to come before the
        // search.
        output.take();
        EXPECT_NE(output.out.find("interruption detected! stopping playback/recording\n"),
                  std::string::npos);
        EXPECT_FALSE(module->isRunning());
        EXPECT_EQ(module->getPlayQueue(), nullptr);
        EXPECT_NE(module->audioPlayer().mFileID, nullptr); // the file stays open
        EXPECT_EQ(device->runningOutputStreams(), 0u);
        // The module's notification carries the module; the player's own carries nothing.
        EXPECT_EQ(stopped.withObject.load(), withDelegate ? 1 : 0);
        EXPECT_EQ(screen.stopped, withDelegate ? 1 : 0);
        device->raiseInterruption(kAudioSessionEndInterruption);
        loop->drain();
        // The screen ends with this round, so the module must let go of the pointer first.
        module->setDelegate(nullptr);
    }
    // The interruption disposed of the queue, so playing again has to make a new one.
    module->playFile(tone);
    EXPECT_NE(module->getPlayQueue(), nullptr);
    EXPECT_TRUE(module->isRunning());
}

TEST_F(AudioModuleTest, AnInterruptionStopsARecording) {
    RecordScreen screen;
    module->setDelegate(&screen);
    NotificationCounter stopped("recordingQueueStopped");
    module->recordToFile("recordedFile.wav");
    pushSilence(801);
    device->raiseInterruption(kAudioSessionBeginInterruption);
    loop->drain();
    EXPECT_FALSE(module->isRunning());
    EXPECT_EQ(stopped.withObject.load(), 1);
    EXPECT_EQ(module->audioRecorder().mPacketsWritten.load(), 801);

    module->setDelegate(nullptr);
    module->recordToFile("recordedFile.wav");
    device->raiseInterruption(kAudioSessionBeginInterruption);
    loop->drain();
    EXPECT_FALSE(module->isRunning());
    // This looks at count, not withObject: the second recording, stopped without a delegate, must
    // post no such notification at all.
    EXPECT_EQ(stopped.count.load(), 1);
}

// Each row plays and then records under the same reason. Recording ends what is still playing, so
// the second isRunning speaks for the recording alone. A category change disturbs neither, and
// reason 0 acts like a new device.
TEST_F(AudioModuleTest, RouteChangesEndRecordingsButOnlyALostDeviceEndsPlayback) {
    struct Row {
        SInt32 reason;
        bool playbackGoesOn;
        bool recordingGoesOn;
    } rows[] = {
        {kAudioSessionRouteChangeReason_NewDeviceAvailable, true, false},
        {kAudioSessionRouteChangeReason_OldDeviceUnavailable, false, false},
        {kAudioSessionRouteChangeReason_CategoryChange, true, true},
        {0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        module->playFile(scratch.file("sound1.wav"));
        device->raiseRouteChange(row.reason);
        loop->drain();
        EXPECT_EQ(module->isRunning(), row.playbackGoesOn);

        module->recordToFile("recordedFile.wav");
        device->raiseRouteChange(row.reason);
        loop->drain();
        EXPECT_EQ(module->isRunning(), row.recordingGoesOn);
        // Leaves the module idle, so that the next row does not start with a recording from this
        // one.
        module->stopAllAudio();
    }
}

TEST_F(AudioModuleTest, WithoutASessionItStillPlaysAndRecords) {
    // The fixture's module has to go first; with it in place the test could not take the session
    // for itself below.
    module.reset();
    {
        // Someone else holds the session: the module says so and carries on.
        ASSERT_EQ(AudioSessionInitialize(
                      nullptr, nullptr, [](void*, UInt32) {}, nullptr),
                  noErr);
        // Capturing starts before the module is made, since the message is printed while it is
        // constructed.
        CapturedOutput output;
        module = std::make_unique<AudioModule>();
        output.take();
        EXPECT_EQ(output.out, "ERROR INITIALIZING AUDIO SESSION! " +
                                  std::to_string(kAudioSessionAlreadyInitialized) + "\n");
    }
    module->playFile(tone);
    EXPECT_TRUE(module->isRunning());
    module->recordToFile("recordedFile.wav");
    EXPECT_TRUE(module->audioRecorder().IsRunning());
    module->stopAllAudio();
    EXPECT_FALSE(module->isRunning());
}

TEST_F(AudioModuleTest, APathWithASpacePlaysAndRecords) {
    // Without a space in both paths the test would pass and prove nothing, so that is asserted
    // first.
    ASSERT_NE(scratch.path().string().find(' '), std::string::npos);
    ASSERT_NE(Directories::temporary().string().find(' '), std::string::npos);
    CapturedOutput output;
    module->playFile(tone);
    EXPECT_TRUE(module->isRunning());
    EXPECT_GE(playOut(100000, 1000).size(), 4000u);
    module->recordToFile("recordedFile.wav");
    pushSilence(801);
    module->stopAllAudio();
    output.take();
    EXPECT_EQ(output.err.find("Error:"), std::string::npos) << output.err;
    EXPECT_EQ(output.out.find("can't parse file path"), std::string::npos) << output.out;
    EXPECT_EQ(module->audioRecorder().mPacketsWritten.load(), 801);
}
