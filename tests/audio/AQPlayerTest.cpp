/*
 * Checks how the player sizes its buffers, and how it plays, loops, stops and fails when the test
 * itself pulls the audio out of the device. The path is the same in most tests: write a file into
 * the scratch directory, start it by path, pull frames with playOut, then compare the samples, the
 * player's public state and the printed lines. One player serves all the plays of a test, so a
 * later play also shows that the earlier one left it usable. Trace lines are read after the
 * capture has ended.
 */
#include "AudioClassesSupport.h"

#include "AQPlayer.h"

#include "AudioPlugins.h"
#include "AudioSession.h"
#include "Log.h"

#include <sndfile.h>

#include <cstdlib>
#include <regex>

using namespace audiotest;

namespace {

// One frame makes one packet, so bytes per packet and bytes per frame are the same number:
// pcm(44100, 2, 2) gives 4-byte packets of 16-bit samples.
CAStreamBasicDescription pcm(Float64 rate, UInt32 channels, UInt32 bytesPerSample) {
    return AudioStreamBasicDescription{
        rate,     kAudioFormatLinearPCM, 0, bytesPerSample * channels, 1, bytesPerSample * channels,
        channels, 8 * bytesPerSample,    0};
}

} // namespace

// A tenth of a second at 44.1 kHz is 4410 packets, times 4 bytes 17640. At 8 kHz it is 800 packets
// or 1600 bytes, which is raised to 16384 and so holds 8192 packets. At 192 kHz it is 19200
// packets of 8 bytes, 153600 in all, cut to 65536.
TEST(AQPlayerSizes, BuffersHoldATenthOfASecondWithinTheirBounds) {
    // With zero frames per packet a duration cannot be turned into a packet count, so the buffer
    // takes the ceiling: 65536 / 1000 gives 65 whole packets. A packet of 100000 bytes must still
    // fit, so there the ceiling gives way.
    CAStreamBasicDescription vbr{
        AudioStreamBasicDescription{44100, fourCC(".mp3"), 0, 0, 0, 0, 2, 0, 0}};
    struct Row {
        const char* name;
        CAStreamBasicDescription format;
        UInt32 maxPacket;
        UInt32 bytes;
        UInt32 packets;
    } rows[] = {
        {"44.1 kHz 16-bit stereo", pcm(44100, 2, 2), 4, 17640, 4410},
        {"8 kHz 16-bit mono, raised to the floor", pcm(8000, 1, 2), 2, 16384, 8192},
        {"44.1 kHz float stereo", pcm(44100, 2, 4), 8, 35280, 4410},
        {"192 kHz float stereo, cut to the ceiling", pcm(192000, 2, 4), 8, 65536, 8192},
        {"no frames per packet", vbr, 1000, 65536, 65},
        {"one packet above the ceiling keeps its size", vbr, 100000, 100000, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UInt32 bytes = 0, packets = 0;
        AQPlayer::CalculateBytesForTime(row.format, row.maxPacket, 0.1, &bytes, &packets);
        EXPECT_EQ(bytes, row.bytes);
        EXPECT_EQ(packets, row.packets);
    }
}

class AQPlayerTest : public AudioClassesTest {
  protected:
    // The per-queue lines belong to the trace (QUILLORAS_DEBUG=1); these tests read them.
    void SetUp() override {
        AudioClassesTest::SetUp();
        Log::setEnabled(true);
    }
    void TearDown() override {
        Log::setEnabled(false);
        AudioClassesTest::TearDown();
    }
    /// Plays the path to the device and returns what arrived (at most maxFrames).
    std::vector<float> play(const std::string& path, std::size_t maxFrames = 1000000) {
        // The samples come back interleaved, so a caller with a stereo file halves the size to get
        // frames.
        player.StartPlayQueueWithFile(path);
        return playOut(maxFrames, 1000);
    }
    // GoogleTest runs TearDown before it destroys the fixture, so the player still exists, with
    // whatever queue and file it holds, while the base class tears down.
    AQPlayer player;
};

TEST_F(AQPlayerTest, PlaysAWavToTheEndThenStopsAndSaysSo) {
    const auto samples = sine(8000, 1, 9000);
    writeSoundFile(scratch.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, samples);
    // Must exist before the start, or a stop posted early would go uncounted.
    NotificationCounter stopped("playbackQueueStopped");
    CapturedOutput output;

    // Started directly instead of through play(), so that the state can be looked at before the
    // first frame is pulled.
    player.StartPlayQueueWithFile(scratch.file("tone.wav"));
    EXPECT_EQ(player.mRunning.load(), 1u);
    EXPECT_TRUE(player.mReady);
    EXPECT_FALSE(player.mLoops);
    // A mono float packet is 4 bytes, so 4096 packets fill the 16384-byte floor.
    EXPECT_EQ(player.mPacketsPerRead, 4096u);
    EXPECT_EQ(device->outputSampleRate(), 8000.0);
    const auto out = playOut(100000, 1000);
    output.take();

    // All the file's audio plays, in order, then the queue stops by itself.
    ASSERT_GE(out.size(), samples.size());
    // Exact equality is possible because the file holds floats and the device runs at the file's
    // own rate: nothing is converted or resampled on the way.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), out.begin()));
    // Some trailing frames may follow the last sample, but fewer than 2000.
    EXPECT_LT(out.size(), samples.size() + 2000);
    EXPECT_TRUE(player.mFinished);
    EXPECT_EQ(player.mRunning.load(), 0u);
    EXPECT_EQ(stopped.count.load(), 1);
    EXPECT_EQ(stopped.withObject.load(), 0);
    EXPECT_TRUE(AudioSessionIsActive()); // the end of a file leaves the session active
    UInt32 category = 0, size = 4;
    AudioSessionGetProperty(kAudioSessionProperty_AudioCategory, &size, &category);
    EXPECT_EQ(category, kAudioSessionCategory_MediaPlayback);
    EXPECT_EQ(output.out, "starting queue (0)\n");
    // Only the trace's own line of the sound library's first load, if this test loaded it.
    EXPECT_EQ(std::regex_replace(output.err, std::regex("audio: loaded [^\n]*\n"), ""), "");
    // The queue and the file stay until the next file replaces them.
    EXPECT_NE(player.mQueueRef, nullptr);
    EXPECT_NE(player.mFileID, nullptr);
}

TEST_F(AQPlayerTest, WithoutTheTraceAPlayPrintsNothing) {
    Log::setEnabled(false);
    writeSoundFile(scratch.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1,
                   sine(8000, 1, 2000));
    CapturedOutput output;
    // Audio did arrive, so the empty output below is not just a play that failed.
    EXPECT_FALSE(play(scratch.file("tone.wav")).empty());
    output.take();
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
}

TEST_F(AQPlayerTest, LoopsOnlyWhenThePathSaysSoundInLowerCase) {
    const auto samples = sine(8000, 1, 5000);
    std::filesystem::create_directories(scratch.path() / "sound");
    // All three files hold WAV data whatever their extension, so the path is the one thing that
    // differs between the plays.
    for (const char* name : {"sound3.mp3", "Sound3.mp3", "sound/x.wav"})
        writeWav(scratch.file(name), 8000, 1, samples);

    // 5000 samples pulled for 40000 frames means eight passes through the file.
    const auto looped = play(scratch.file("sound3.mp3"), 40000);
    EXPECT_TRUE(player.mLoops);
    EXPECT_EQ(looped.size(), 40000u); // still going when we stopped pulling
    EXPECT_EQ(player.mRunning.load(), 1u);
    // The second time round starts again from the first sample.
    EXPECT_EQ(looped[5000 + 123], looped[123]);
    // A looping queue does not end by itself. Stopping it this way also deactivates the session,
    // which the natural end of a file does not do.
    EXPECT_EQ(player.StopQueue(), noErr);
    EXPECT_EQ(player.mRunning.load(), 0u);
    EXPECT_FALSE(AudioSessionIsActive());

    const auto once = play(scratch.file("Sound3.mp3"));
    EXPECT_FALSE(player.mLoops);
    // Two passes would be at least 10000 samples, so fewer than 8000 means it played once.
    EXPECT_LT(once.size(), 8000u);
    EXPECT_EQ(player.mRunning.load(), 0u);

    play(scratch.file("sound/x.wav"), 20000);
    EXPECT_TRUE(player.mLoops); // anywhere in the path
    player.StopQueue();
}

// The name asks for a loop, but going back to the start of a file without packets would never
// yield any audio, so the player has to finish instead.
TEST_F(AQPlayerTest, AFileWithNoPacketsNeverLoops) {
    writeWav(scratch.file("sound-empty.wav"), 8000, 1, {});
    NotificationCounter stopped("playbackQueueStopped");
    // The limit of 50000 frames keeps the test finite even if the file did loop.
    const auto out = play(scratch.file("sound-empty.wav"), 50000);
    EXPECT_TRUE(player.mFinished);
    EXPECT_EQ(player.mRunning.load(), 0u);
    EXPECT_LT(out.size(), 2000u);
    EXPECT_EQ(stopped.count.load(), 1);
}

TEST_F(AQPlayerTest, PlaysMp3AndMidiWhateverTheirName) {
    writeMp3(scratch.file("test.mp3"), 44100, 2, 22050);
    const auto mp3 = play(scratch.file("test.mp3"));
    EXPECT_EQ(device->framesPulled() > 0, true);
    // 22050 frames were encoded. The range is wide because MP3 coding pads the audio and the queue
    // may add a tail.
    EXPECT_GT(mp3.size() / 2, 20000u);
    EXPECT_LT(mp3.size() / 2, 30000u);
    float peak = 0;
    for (float v : mp3)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f);
    EXPECT_EQ(player.mRunning.load(), 0u);

    // The same name now holds MIDI data, so the second play has to be recognised from the content.
    writeBytes(scratch.file("test.mp3"), midiBytes());
    const auto midi = play(scratch.file("test.mp3"));
    EXPECT_GT(midi.size() / 2, 44100u);
    peak = 0;
    for (float v : midi)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    EXPECT_EQ(player.mRunning.load(), 0u);
}

TEST_F(AQPlayerTest, AMidiToneAfterTheSynthesiserWasGivenUpPlays) {
    // The tone that ended stays open in the player; its synthesiser goes after the delay all
    // the same, and the next MIDI tone loads another.
    ASSERT_EQ(setenv("QUILLORAS_MIDI_IDLE_MS", "1000", 1), 0);
    writeBytes(scratch.file("tone.mid"), midiBytes());
    const auto peakOf = [](const std::vector<float>& samples) {
        float peak = 0;
        for (float v : samples)
            peak = std::max(peak, std::fabs(v));
        return peak;
    };
    const auto first = play(scratch.file("tone.mid"));
    EXPECT_GT(first.size() / 2, 44100u);
    EXPECT_GT(peakOf(first), 0.01f);
    const AudioMidiPlugin* midi = AudioPlugins::midi();
    ASSERT_NE(midi, nullptr);
    EXPECT_NE(player.mFileID, nullptr);

    // Waits up to a minute for a delay set to one second, which leaves room for a slow machine.
    ASSERT_TRUE(midi->awaitNoSynthesiser(60000));
    EXPECT_EQ(midi->synthesisers(), 0u);

    const auto again = play(scratch.file("tone.mid"));
    EXPECT_GT(again.size() / 2, 44100u);
    EXPECT_GT(peakOf(again), 0.01f);
    EXPECT_EQ(player.mRunning.load(), 0u);
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // short delay.
    unsetenv("QUILLORAS_MIDI_IDLE_MS");
}

TEST_F(AQPlayerTest, BadFilesArePrintedAndTheNextPlayWorks) {
    writeWav(scratch.file("good.wav"), 8000, 1, sine(8000, 1, 3000));
    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* printed;
    } rows[] = {
        {"empty", {}, "Error: can't open file ('dta?')\n"},
        {"text",
         {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'},
         "Error: can't open file ('typ?')\n"},
        {"damaged midi",
         {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 9, 0, 96},
         "Error: can't open file ('dta?')\n"},
    };
    // The same player goes through all the rows, so each failure must also leave it ready for the
    // next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(scratch.file("test.mp3"), row.bytes);
        CapturedOutput output;
        const auto out = play(scratch.file("test.mp3"));
        output.take();
        EXPECT_TRUE(out.empty());
        EXPECT_NE(output.err.find(row.printed), std::string::npos) << output.err;
        EXPECT_EQ(player.mQueueRef, nullptr);
        EXPECT_FALSE(player.mReady);
        EXPECT_EQ(player.mRunning.load(), 0u);
    }
    {
        CapturedOutput output;
        // Neither a relative nor an empty path becomes a file URL. The start is still attempted
        // and printed after the parse error, hence the two pairs of lines.
        play("relative/test.mp3");
        play("");
        output.take();
        EXPECT_EQ(output.out, "can't parse file path\nstarting queue (0)\ncan't parse file "
                              "path\nstarting queue (0)\n");
    }
    EXPECT_GE(play(scratch.file("good.wav")).size(), 3000u);
    // A path of none changes nothing.
    player.StartPlayQueueWithFile(std::nullopt);
    // The file opened by the play of good.wav is still held.
    EXPECT_NE(player.mFileID, nullptr);
}

TEST_F(AQPlayerTest, WithoutASoundCardNothingPlaysAndNothingBreaks) {
    writeWav(scratch.file("good.wav"), 8000, 1, sine(8000, 1, 3000));
    device->setAvailable(false, false);
    player.StartPlayQueueWithFile(scratch.file("good.wav"));
    EXPECT_EQ(player.mRunning.load(), 0u);
    // StartQueue hands the device error back, whereas StartPlayQueueWithFile shows the failure
    // through mRunning staying 0.
    EXPECT_EQ(player.StartQueue(false), kAudioHardwareBadDeviceError);
    device->setAvailable(true, true);
    EXPECT_GE(play(scratch.file("good.wav")).size(), 3000u);
}
