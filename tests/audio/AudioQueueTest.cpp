/*
 * Tests audio queues, the audio session and system sounds on a test device that moves only when a
 * test pulls output or pushes input. A queue is made, given buffers and started; its callback then
 * gets each used buffer back and may queue it again, until a stop or a dispose ends the cycle.
 * Callbacks run on the run loop given at creation or, without one, on the queue's own thread, and
 * the tests check which. Player and Recorder are the clients for output and input, and SessionSpy
 * listens to the session.
 */
#include "AudioTestSupport.h"

#include "AudioFile.h"
#include "AudioQueue.h"
#include "AudioServices.h"
#include "AudioSession.h"
#include "CFURL.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace audiotest;

namespace {

// One packet is one frame of one 2-byte sample, so packets, frames and samples count alike and the
// byte count is twice that. The buffer sizes in the tests follow from it: 1600 bytes are 800
// frames, 1602 are 801.
const AudioStreamBasicDescription kMono16{8000,
                                          kAudioFormatLinearPCM,
                                          kLinearPCMFormatFlagIsSignedInteger |
                                              kLinearPCMFormatFlagIsPacked,
                                          2,
                                          1,
                                          2,
                                          1,
                                          16,
                                          0};

/// An output queue whose callback refills each returned buffer with the next ramp values
/// until a given number of buffers has been queued, then asks for a deferred stop.
struct Player {
    AudioQueueRef queue = nullptr;
    AudioQueueBufferRef buffers[3] = {};
    // Counts the buffers queued so far and also tells fill where the ramp goes on, so the samples
    // continue across buffers.
    int filled = 0;
    int limit = 0;
    // Counts each buffer that comes back, including those fill no longer refills.
    int callbacks = 0;
    std::thread::id callbackThread;
    // These two are atomic because the listener runs on the queue's thread while the test reads
    // them. The 99 is neither 0 nor 1, so it shows that no call has come yet.
    std::atomic<int> runningCalls{0};
    std::atomic<UInt32> lastRunning{99};
    std::thread::id listenerThread;

    static void output(void* self, AudioQueueRef q, AudioQueueBufferRef b) {
        auto* p = static_cast<Player*>(self);
        p->callbacks++;
        p->callbackThread = std::this_thread::get_id();
        p->fill(q, b);
    }

    // The listener is told only that the property changed, so it asks the queue for the value. The
    // counter goes up last: a test that sees the new count also sees the value that belongs to it.
    static void running(void* self, AudioQueueRef q, AudioQueuePropertyID) {
        auto* p = static_cast<Player*>(self);
        UInt32 v = 0, size = sizeof v;
        AudioQueueGetProperty(q, kAudioQueueProperty_IsRunning, &v, &size);
        p->lastRunning = v;
        p->listenerThread = std::this_thread::get_id();
        p->runningCalls++;
    }

    void fill(AudioQueueRef q, AudioQueueBufferRef b) {
        // At the limit the buffer is not queued again. The stop is a deferred one, so what is
        // already queued still plays, and each buffer returned later asks for the stop once more.
        if (filled >= limit) {
            AudioQueueStop(q, false);
            return;
        }
        auto* s = static_cast<std::int16_t*>(b->mAudioData);
        const UInt32 frames = b->mAudioDataBytesCapacity / 2;
        // With 800 frames a buffer, the second one starts at 800 and falls back to 0 at its index
        // 200, where the ramp reaches 1000. A lost or swapped buffer would break this pattern.
        for (UInt32 i = 0; i < frames; ++i)
            s[i] = std::int16_t((filled * frames + i) % 1000);
        // The size in use has to be set before the buffer is queued, since it tells the queue how
        // much of the capacity to play.
        b->mAudioDataByteSize = frames * 2;
        ++filled;
        ASSERT_EQ(AudioQueueEnqueueBuffer(q, b, 0, nullptr), noErr);
    }

    // Makes the queue, adds the listener and fills all three buffers, so filled is already 3
    // before the start and no callback was involved. The listener has to be there before
    // AudioQueueStart, or the first change would be missed. Callers pass a limit of 3 or more;
    // with less, fill would ask for a stop while the buffers are still being prepared.
    OSStatus make(RunLoop* loop, int buffersToPlay, UInt32 bytes = 1600) {
        limit = buffersToPlay;
        OSStatus err = AudioQueueNewOutput(&kMono16, output, this, loop,
                                           kAudioQueueRunLoopCommonModes, 0, &queue);
        if (err)
            return err;
        AudioQueueAddPropertyListener(queue, kAudioQueueProperty_IsRunning, running, this);
        for (auto& b : buffers) {
            if ((err = AudioQueueAllocateBuffer(queue, bytes, &b)))
                return err;
            fill(queue, b);
        }
        return noErr;
    }
};

} // namespace

class AudioQueueTest : public AudioTest {};

// Ten buffers of 800 frames make the 8000 frames expected. The callbacks arrive through the main
// loop, and the running listener is called on the queue's thread.
TEST_F(AudioQueueTest, OutputPlaysEveryBufferInOrderThenStopsWhenAsked) {
    Player p;
    ASSERT_EQ(p.make(&RunLoop::main(), 10), noErr);
    ASSERT_EQ(AudioQueueStart(p.queue, nullptr), noErr);
    // Start returns once the listener has been told, on the queue's own thread.
    EXPECT_EQ(p.runningCalls.load(), 1);
    EXPECT_EQ(p.lastRunning.load(), 1u);
    EXPECT_NE(p.listenerThread, std::this_thread::get_id());
    EXPECT_EQ(device->outputSampleRate(), 8000.0);
    EXPECT_EQ(device->outputChannels(), 1u);

    const auto out = playOut(100000, 300);
    // All ten buffers played, then silence until the queue noticed it had drained.
    ASSERT_GE(out.size(), 8000u);
    // A 16-bit sample comes out divided by 32768, so a ramp value of 999 is heard as about 0.0305.
    for (std::size_t i = 0; i < 8000; ++i)
        ASSERT_NEAR(out[i], float(i % 1000) / 32768.0f, 1e-6) << i;
    for (std::size_t i = 8000; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f);
    // The silence at the end is limited to less than two steps of the 300 frames given to playOut.
    EXPECT_LT(out.size(), 8000u + 600);
    // Ten buffers were queued and each comes back once. Three were filled before the start, which
    // leaves seven to be refilled from callbacks.
    EXPECT_EQ(p.callbacks, 7 + 1 + 2); // seven refills, the stop request, the last two back
    EXPECT_EQ(p.callbackThread, std::this_thread::get_id());
    EXPECT_EQ(p.runningCalls.load(), 2);
    EXPECT_EQ(p.lastRunning.load(), 0u);
    EXPECT_EQ(device->runningOutputStreams(), 0u);
    EXPECT_EQ(AudioQueueDispose(p.queue, true), noErr);
}

TEST_F(AudioQueueTest, ImmediateStopDropsWhatIsQueuedAndRestartsCleanly) {
    Player p;
    ASSERT_EQ(p.make(&RunLoop::main(), 1000), noErr);
    ASSERT_EQ(AudioQueueStart(p.queue, nullptr), noErr);
    // This takes 100 of the 800 frames in the first buffer, so none is used up and no callback is
    // due yet.
    device->pullOutput(100);
    ASSERT_EQ(AudioQueueStop(p.queue, true), noErr);
    EXPECT_EQ(p.lastRunning.load(), 0u);
    EXPECT_EQ(p.runningCalls.load(), 2);
    // A stopped queue gives the device nothing at all, not even silence.
    EXPECT_TRUE(device->pullOutput(100).empty());
    loop->drain();
    EXPECT_EQ(p.callbacks, 0); // no buffer came back through the callback

    // The buffers are the client's again: enqueue them afresh and start.
    for (auto* b : p.buffers)
        p.fill(p.queue, b);
    ASSERT_EQ(AudioQueueStart(p.queue, nullptr), noErr);
    EXPECT_EQ(device->pullOutput(10).size(), 10u);
    // Disposing a running queue stops it first and tells its listeners.
    EXPECT_EQ(AudioQueueDispose(p.queue, true), noErr);
    EXPECT_EQ(p.lastRunning.load(), 0u);
    // Start, stop, second start and dispose make four changes.
    EXPECT_EQ(p.runningCalls.load(), 4);
    EXPECT_EQ(device->runningOutputStreams(), 0u);
    // Callbacks already posted for the disposed queue are dropped.
    loop->drain();
}

TEST_F(AudioQueueTest, VolumeAndMeteringApplyToWhatThePlayerHears) {
    Player p;
    ASSERT_EQ(p.make(&RunLoop::main(), 1000), noErr);
    AudioQueueLevelMeterState levels[2] = {};
    // The levels read 0 channels until metering is switched on. Once it is, the result is the
    // number of channels filled in, 1 for this mono queue, although there is room for two.
    EXPECT_EQ(AudioQueueCopyCurrentLevels(p.queue, levels, 2, false), 0u); // metering off
    const UInt32 on = 1;
    ASSERT_EQ(AudioQueueSetProperty(p.queue, kAudioQueueProperty_EnableLevelMetering, &on, 4),
              noErr);
    ASSERT_EQ(AudioQueueSetParameter(p.queue, kAudioQueueParam_Volume, 0.5f), noErr);
    // A volume above 1 is refused and must leave the earlier one in force; the samples below are
    // still halved.
    EXPECT_EQ(AudioQueueSetParameter(p.queue, kAudioQueueParam_Volume, 1.5f),
              kAudioQueueErr_InvalidPropertyValue);
    ASSERT_EQ(AudioQueueStart(p.queue, nullptr), noErr);
    const auto out = device->pullOutput(800);
    ASSERT_EQ(out.size(), 800u);
    // Sample 799 of the ramp has the value 799, so at half volume it is 0.5 * 799 / 32768, about
    // 0.0122. The meter's peak is the same number, which shows that it measures after the volume
    // is applied.
    EXPECT_NEAR(out[799], 0.5f * 799 / 32768.0f, 1e-6);
    ASSERT_EQ(AudioQueueCopyCurrentLevels(p.queue, levels, 2, false), 1u);
    EXPECT_NEAR(levels[0].mPeakPower, 0.5f * 799 / 32768.0f, 1e-6);
    EXPECT_GT(levels[0].mAveragePower, 0.0f);
    // On a ramp nearly all samples lie below the highest one, so an average equal to the peak
    // would mean that it was not computed.
    EXPECT_LT(levels[0].mAveragePower, levels[0].mPeakPower);
    AudioQueueLevelMeterState db[1];
    UInt32 size = sizeof db;
    ASSERT_EQ(AudioQueueGetProperty(p.queue, kAudioQueueProperty_CurrentLevelMeterDB, db, &size),
              noErr);
    // Decibels are 20 times the base-10 logarithm of the linear level: a peak of 0.0122 gives
    // about -38.3.
    EXPECT_NEAR(db[0].mPeakPower, 20 * std::log10(levels[0].mPeakPower), 1e-3);
    AudioQueueDispose(p.queue, true);
}

TEST_F(AudioQueueTest, RefusesWhatItCannotPlay) {
    AudioQueueRef q = nullptr;
    // A compressed format: queues take PCM, and files reach them already decoded.
    AudioStreamBasicDescription mp3{44100, fourCC(".mp3"), 0, 0, 1152, 0, 2, 0, 0};
    EXPECT_EQ(AudioQueueNewOutput(&mp3, Player::output, nullptr, nullptr, nullptr, 0, &q),
              kAudioFormatUnsupportedDataFormatError);
    AudioStreamBasicDescription noChannels = kMono16;
    noChannels.mChannelsPerFrame = 0;
    EXPECT_EQ(AudioQueueNewOutput(&noChannels, Player::output, nullptr, nullptr, nullptr, 0, &q),
              kAudioFormatUnsupportedDataFormatError);
    EXPECT_EQ(AudioQueueStart(nullptr, nullptr), kAudio_ParamError);

    // A machine without a sound card: the queue is made, but it cannot start.
    device->setAvailable(false, false);
    Player p;
    // A limit of 3 is just enough to fill the buffers in make without a stop being asked for.
    ASSERT_EQ(p.make(&RunLoop::main(), 3), noErr);
    EXPECT_EQ(AudioQueueStart(p.queue, nullptr), kAudioHardwareBadDeviceError);
    // Starts at 1 so that the 0 expected must come from the call. A start that failed leaves the
    // queue stopped and does not notify the listener.
    UInt32 running = 1, size = 4;
    AudioQueueGetProperty(p.queue, kAudioQueueProperty_IsRunning, &running, &size);
    EXPECT_EQ(running, 0u);
    EXPECT_EQ(p.runningCalls.load(), 0);
    EXPECT_EQ(AudioQueueDispose(p.queue, true), noErr);
    device->setInputChannelCount(0);
    UInt32 channels = 0;
    size = sizeof channels;
    EXPECT_EQ(AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareInputNumberChannels,
                                      &size, &channels),
              kAudioSessionNoHardwareError);
}

namespace {

// Collects the input a queue delivers. Buffers circulate for as long as "again" is set; otherwise
// the client keeps what it gets. The flag is atomic since a test changes it while the queue's
// thread may read it.
struct Recorder {
    AudioQueueRef queue = nullptr;
    std::vector<std::int16_t> got;
    std::vector<double> sampleTimes;
    std::atomic<bool> again{true};
    std::thread::id thread;

    static void input(void* self, AudioQueueRef q, AudioQueueBufferRef b, const AudioTimeStamp* t,
                      UInt32 packets, const AudioStreamPacketDescription*) {
        auto* r = static_cast<Recorder*>(self);
        r->thread = std::this_thread::get_id();
        // The byte count and the packet count describe the same data, so with 2-byte packets they
        // must agree.
        EXPECT_EQ(b->mAudioDataByteSize, packets * 2);
        auto* s = static_cast<const std::int16_t*>(b->mAudioData);
        r->got.insert(r->got.end(), s, s + packets);
        // The stamp gives the position of the buffer's first frame in the input, counted in
        // frames.
        r->sampleTimes.push_back(t->mSampleTime);
        if (r->again)
            AudioQueueEnqueueBuffer(q, b, 0, nullptr);
    }
};

} // namespace

TEST_F(AudioQueueTest, InputFillsBuffersOnTheQueuesThreadAndDropsAPartialOneAtStop) {
    Recorder r;
    ASSERT_EQ(AudioQueueNewInput(&kMono16, Recorder::input, &r, nullptr, nullptr, 0, &r.queue),
              noErr);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBufferRef b;
        ASSERT_EQ(AudioQueueAllocateBuffer(r.queue, 1602, &b), noErr);
        ASSERT_EQ(AudioQueueEnqueueBuffer(r.queue, b, 0, nullptr), noErr);
        // A buffer still waiting in the queue cannot be queued a second time, or the same memory
        // would be filled twice.
        EXPECT_EQ(AudioQueueEnqueueBuffer(r.queue, b, 0, nullptr), kAudioQueueErr_BufferInQueue);
    }
    ASSERT_EQ(AudioQueueStart(r.queue, nullptr), noErr);
    EXPECT_EQ(device->inputSampleRate(), 8000.0);

    // Five full buffers of 801 frames and 300 frames that do not fill a sixth. Only three buffers
    // exist, so at least two of the deliveries depend on the callback queueing them again.
    std::vector<float> signal(801 * 5 + 300);
    // The ramp covers -1000 to 999. It is divided by 32767 here, and the 16-bit values that come
    // back must be exactly the original ones.
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = float(int(i % 2000) - 1000) / 32767.0f;
    pushIn(signal, 1, 333);
    ASSERT_EQ(r.got.size(), 801u * 5);
    for (std::size_t i = 0; i < r.got.size(); ++i)
        ASSERT_EQ(r.got[i], int(i % 2000) - 1000) << i;
    // The stamps step by the 801 frames of a buffer, whichever of the three buffers is used.
    EXPECT_EQ(r.sampleTimes, (std::vector<double>{0, 801, 1602, 2403, 3204}));
    EXPECT_NE(r.thread, std::this_thread::get_id());

    // Set before the stop, so that a callback running during it would not queue a buffer on a
    // queue that is ending.
    r.again = false;
    ASSERT_EQ(AudioQueueStop(r.queue, true), noErr);
    EXPECT_EQ(r.got.size(), 801u * 5); // the 300 frames of the partial buffer are dropped
    EXPECT_EQ(device->runningInputStreams(), 0u);
    EXPECT_EQ(AudioQueueDispose(r.queue, true), noErr);
}

TEST_F(AudioQueueTest, InputTimeGoesOnThroughFramesThatFoundNoBuffer) {
    // One buffer, not handed back by the client: what comes meanwhile is lost, but the next
    // buffer's first frame is still stamped where it lies in the input.
    Recorder r;
    // With this off, the one buffer stays with the client after its first delivery, until the test
    // queues it again by hand.
    r.again = false;
    ASSERT_EQ(AudioQueueNewInput(&kMono16, Recorder::input, &r, nullptr, nullptr, 0, &r.queue),
              noErr);
    AudioQueueBufferRef b = nullptr;
    ASSERT_EQ(AudioQueueAllocateBuffer(r.queue, 1602, &b), noErr);
    ASSERT_EQ(AudioQueueEnqueueBuffer(r.queue, b, 0, nullptr), noErr);
    ASSERT_EQ(AudioQueueStart(r.queue, nullptr), noErr);

    pushIn(std::vector<float>(2000, 0.0f), 1, 333); // 801 taken, 1199 lost
    pushIn(std::vector<float>(999, 0.0f), 1, 333);  // all lost
    ASSERT_EQ(AudioQueueEnqueueBuffer(r.queue, b, 0, nullptr), noErr);
    pushIn(std::vector<float>(801, 0.0f), 1, 333);
    // The second stamp is 2000 + 999 = 2999, the frames that had gone by when the buffer returned.
    // Counting only delivered frames would give 801.
    EXPECT_EQ(r.sampleTimes, (std::vector<double>{0, 2999}));

    ASSERT_EQ(AudioQueueStop(r.queue, true), noErr);
    EXPECT_EQ(AudioQueueDispose(r.queue, true), noErr);
}

namespace {

// Keeps what the session reports, in order. Both functions are plain callbacks that find their
// object through the pointer given at registration, so the spy has to outlive that registration.
struct SessionSpy {
    std::vector<UInt32> interruptions;
    std::vector<SInt32> reasons;
    std::thread::id thread;
    static void interrupted(void* self, UInt32 state) {
        static_cast<SessionSpy*>(self)->interruptions.push_back(state);
        static_cast<SessionSpy*>(self)->thread = std::this_thread::get_id();
    }
    static void property(void* self, AudioSessionPropertyID id, UInt32, const void* data) {
        EXPECT_EQ(id, kAudioSessionProperty_AudioRouteChange);
        const auto& info = *static_cast<const AudioSessionRouteChangeDictionary*>(data);
        static_cast<SessionSpy*>(self)->reasons.push_back(info.at("OutputDeviceDidChange_Reason"));
    }
};

} // namespace

TEST_F(AudioQueueTest, SessionListenersRunOnTheMainLoop) {
    SessionSpy spy;
    ASSERT_EQ(AudioSessionInitialize(nullptr, nullptr, SessionSpy::interrupted, &spy), noErr);
    EXPECT_EQ(AudioSessionInitialize(nullptr, nullptr, SessionSpy::interrupted, &spy),
              kAudioSessionAlreadyInitialized);
    ASSERT_EQ(AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange,
                                              SessionSpy::property, &spy),
              noErr);
    device->raiseInterruption(kAudioSessionBeginInterruption);
    device->raiseRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
    device->raiseInterruption(kAudioSessionEndInterruption);
    // The events have been raised but must wait for the main loop, so none may be seen before the
    // drain.
    EXPECT_TRUE(spy.interruptions.empty());
    loop->drain();
    // A beginning interruption is reported as 1 and its end as 0, in the order they were raised.
    // The route change between them goes to the other listener.
    EXPECT_EQ(spy.interruptions, (std::vector<UInt32>{1, 0}));
    EXPECT_EQ(spy.reasons, (std::vector<SInt32>{2}));
    EXPECT_EQ(spy.thread, std::this_thread::get_id());

    const UInt32 category = kAudioSessionCategory_RecordAudio;
    ASSERT_EQ(AudioSessionSetProperty(kAudioSessionProperty_AudioCategory, 4, &category), noErr);
    UInt32 read = 0, size = 4;
    ASSERT_EQ(AudioSessionGetProperty(kAudioSessionProperty_AudioCategory, &size, &read), noErr);
    // Reading the category back shows that it was stored.
    EXPECT_EQ(read, category);
    const Float64 rate = 8000;
    EXPECT_EQ(AudioSessionSetProperty(kAudioSessionProperty_PreferredHardwareSampleRate, 8, &rate),
              noErr);
    // The rate is an 8-byte Float64. A size of 4 is refused instead of reading half of the value.
    EXPECT_EQ(AudioSessionSetProperty(kAudioSessionProperty_PreferredHardwareSampleRate, 4, &rate),
              kAudioSessionBadPropertySizeError);
    device->setInputChannelCount(2);
    UInt32 channels = 0;
    size = 4;
    ASSERT_EQ(AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareInputNumberChannels,
                                      &size, &channels),
              noErr);
    EXPECT_EQ(channels, 2u);
    ASSERT_EQ(AudioSessionSetActive(true), noErr);
    EXPECT_TRUE(AudioSessionIsActive());
    // Given the same pointer as the initialization. Afterwards the listener is gone, so the
    // interruption raised next leaves the count at 2.
    EXPECT_EQ(AudioSessionUninitialize(&spy), noErr);
    device->raiseInterruption(1);
    loop->drain();
    EXPECT_EQ(spy.interruptions.size(), 2u);
}

// Registering only notes the file; what is wrong with it inside shows at the first play.
TEST_F(AudioQueueTest, SystemSoundFilesAreCheckedAtRegistrationAndDecodedAtTheFirstPlay) {
    // The URL is released before the sound is played, so registration has to keep what it needs of
    // it.
    const auto create = [](const std::string& path, SystemSoundID& id) {
        CFURLRef url = CFURLCreateWithFileSystemPath(path);
        const OSStatus err = AudioServicesCreateSystemSoundID(url, &id);
        CFRelease(url);
        return err;
    };
    SystemSoundID id = 0;
    EXPECT_EQ(create(scratch.file("absent.wav"), id), kAudioFileFileNotFoundError);
    EXPECT_EQ(create(scratch.path().string(), id), kAudioFileFileNotFoundError) << "a directory";

    const std::string noise = "not a sound at all";
    writeBytes(scratch.file("noise.wav"), {noise.begin(), noise.end()});
    // Text under a .wav name registers without complaint, because the content is not looked at
    // yet; the attempts to play it are what fail.
    ASSERT_EQ(create(scratch.file("noise.wav"), id), noErr);
    EXPECT_NE(AudioServicesStartSystemSound(id), noErr);
    EXPECT_NE(AudioServicesStartSystemSound(id), noErr) << "a failed decode is not kept as a sound";
    EXPECT_EQ(AudioServicesActivePlayCount(), 0u);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), noErr);

    // A file replaced between registration and the first play is played as it is then.
    writeBytes(scratch.file("late.wav"), {});
    ASSERT_EQ(create(scratch.file("late.wav"), id), noErr);
    writeWav(scratch.file("late.wav"), 8000, 1, sine(8000, 1, 800, 440, 0.25f));
    EXPECT_EQ(AudioServicesStartSystemSound(id), noErr);
    EXPECT_EQ(AudioServicesActivePlayCount(), 1u);
    // Disposed of while it is still playing, since no output has been pulled.
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), noErr);
}

TEST_F(AudioQueueTest, SystemSoundsThatOverlapAreMixed) {
    // Each play peaks at 0.25, so two at once stay within 0.5 and the sum cannot clip.
    const auto samples = sine(8000, 1, 800, 440, 0.25f);
    writeWav(scratch.file("pop.wav"), 8000, 1, samples);
    CFURLRef url = CFURLCreateWithFileSystemPath(scratch.file("pop.wav"));
    SystemSoundID id = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(url, &id), noErr);
    CFRelease(url);

    AudioServicesPlaySystemSound(id);
    // Half of the 800 frames are taken before the second play starts. From there on the first play
    // is at sample 400 and the second at 0.
    const auto first = device->pullOutput(400);
    AudioServicesPlaySystemSound(id);
    EXPECT_EQ(AudioServicesActivePlayCount(), 2u);
    const auto both = device->pullOutput(400);
    ASSERT_EQ(both.size(), 400u);
    for (std::size_t i = 0; i < 400; ++i)
        ASSERT_NEAR(both[i], first[i] + samples[400 + i], 2e-4) << i; // second half + first half
    AudioServicesPlaySystemSound(id + 1000);                          // unknown: ignored
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(id), noErr);
    // The second play still had 400 frames to go, so it is the disposal that ends it.
    EXPECT_EQ(AudioServicesActivePlayCount(), 0u);
}
