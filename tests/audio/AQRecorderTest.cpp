/*
 * Checks how the recorder sizes its buffers and what it writes when the test pushes known samples
 * into the input device. A recording runs from StartRecord through pushIn to StopRecord, and the
 * resulting file is then parsed by hand, independently of the audio code. Audio reaches the file
 * in whole buffers of 801 frames, which explains most of the expected counts. The file must be
 * read after the stop, which closes it and completes its header.
 */
#include "AudioClassesSupport.h"

#include "AQRecorder.h"

#include "AudioSession.h"
#include "Log.h"

#include <sndfile.h>

#include <cstring>
#include <regex>

using namespace audiotest;

namespace {

// Starts out all zero, which is also what readWave returns for a file too short to hold a header,
// so the caller's comparisons fail without reading out of range.
struct Wave {
    std::uint16_t formatTag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
};

/// Reads a canonical RIFF WAVE file by hand, checking its sizes add up.
Wave readWave(const std::string& path) {
    const auto b = readBytes(path);
    Wave w;
    // Copies instead of casting because the offset may not be aligned. The bytes are taken in host
    // order, which matches RIFF on a little-endian machine.
    auto u32 = [&](std::size_t o) {
        std::uint32_t v;
        std::memcpy(&v, &b[o], 4);
        return v;
    };
    auto u16 = [&](std::size_t o) {
        std::uint16_t v;
        std::memcpy(&v, &b[o], 2);
        return v;
    };
    EXPECT_GE(b.size(), 44u);
    // The expectation above does not end the function, so this return is what keeps the header
    // reads inside the buffer.
    if (b.size() < 44)
        return w;
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes, and the data size further down leaves out
    // the whole 44-byte header. With 3204 bytes of audio the file has 3248 bytes and the two
    // fields hold 3240 and 3204.
    EXPECT_EQ(u32(4), b.size() - 8);
    EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0);
    w.formatTag = u16(20);
    w.channels = u16(22);
    w.rate = u32(24);
    w.bits = u16(34);
    EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0);
    EXPECT_EQ(u32(40), b.size() - 44);
    w.samples.resize((b.size() - 44) / 2);
    // In a file of exactly 44 bytes there is no element 44 to take the address of.
    if (!w.samples.empty())
        std::memcpy(w.samples.data(), &b[44], w.samples.size() * 2);
    return w;
}

// Steps through the whole numbers from -2000 to 1999, scaled by 32767 so that each comes back as
// the same integer in 16 bits. The index runs over interleaved samples, so in stereo the two
// channels carry different values and a swap would show.
std::vector<float> ramp(std::size_t frames, unsigned channels) {
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(int(i % 4000) - 2000) / 32767.0f;
    return out;
}

} // namespace

TEST(AQRecorderSizes, BuffersHoldATenthOfASecondRoundedUp) {
    AQRecorder recorder;
    auto pcm = [](UInt32 channels) {
        return AudioStreamBasicDescription{
            8000, kAudioFormatLinearPCM, 12, 2 * channels, 1, 2 * channels, channels, 16, 0};
    };
    const AudioStreamBasicDescription mono = pcm(1), stereo = pcm(2);
    // 0.1f is slightly more than a tenth, so 8000 times it is just above 800 and rounds up to 801
    // frames: 1602 bytes in mono, 3204 in stereo.
    EXPECT_EQ(recorder.ComputeRecordBufferSize(&mono, 0.1f), 1602);
    EXPECT_EQ(recorder.ComputeRecordBufferSize(&stereo, 0.1f), 3204);
    // Packets of a compressed format: 801 frames make 0 whole packets of 1024, raised to 1.
    const AudioStreamBasicDescription packed{8000, fourCC("aac "), 0, 300, 1024, 0, 1, 0, 0};
    EXPECT_EQ(recorder.ComputeRecordBufferSize(&packed, 0.1f), 300);
    // Without a packet size the queue is asked, and there is none.
    const AudioStreamBasicDescription unknown{8000, fourCC("aac "), 0, 0, 0, 0, 1, 0, 0};
    CapturedOutput output;
    // This recorder was never started, so it has no queue to ask. The error is printed and the
    // size comes back as 0.
    EXPECT_EQ(recorder.ComputeRecordBufferSize(&unknown, 0.1f), 0);
    output.take();
    EXPECT_EQ(output.err, "Error: couldn't get queue's maximum output packet size (-50)\n");
}

class AQRecorderTest : public AudioClassesTest {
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
    // Valid once SetUp has redirected the temporary directory; before that it would name a
    // different place.
    std::string recordedPath() const {
        return (Directories::temporary() / "recordedFile.wav").string();
    }
    AQRecorder recorder;
};

TEST_F(AQRecorderTest, RecordsAKnownSignalIntoAn8kHz16BitWave) {
    // One recorder makes both recordings, so the stereo round also shows that the mono one was
    // fully wound up.
    for (unsigned channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        // Set before the start, because the recorder takes its channel count from the device.
        device->setInputChannelCount(channels);
        CapturedOutput output;
        recorder.StartRecord("recordedFile.wav");
        ASSERT_TRUE(recorder.IsRunning());
        EXPECT_EQ(recorder.mName.value_or(""), "recordedFile.wav");
        EXPECT_EQ(device->inputSampleRate(), 8000.0);
        EXPECT_EQ(device->inputChannels(), channels);
        EXPECT_EQ(recorder.mFormat.mBytesPerFrame, 2 * channels);
        EXPECT_EQ(recorder.mFormat.mFormatFlags, 12u);
        UInt32 category = 0, size = 4;
        AudioSessionGetProperty(kAudioSessionProperty_AudioCategory, &size, &category);
        EXPECT_EQ(category, kAudioSessionCategory_RecordAudio);
        EXPECT_TRUE(AudioSessionIsActive());

        // Four full buffers and 100 frames of a fifth: 3304 frames go in and 3204 are written.
        const auto signal = ramp(801 * 4 + 100, channels);
        pushIn(signal, channels, 250);
        EXPECT_EQ(recorder.mPacketsWritten.load(), 801 * 4);
        recorder.StopRecord();
        output.take();
        EXPECT_FALSE(recorder.IsRunning());
        EXPECT_EQ(recorder.mQueueRef, nullptr);
        EXPECT_FALSE(recorder.mName);
        EXPECT_FALSE(AudioSessionIsActive());
        // Stopping does not flush the unfinished buffer, so the count is the same as before the
        // stop.
        EXPECT_EQ(recorder.mPacketsWritten.load(), 801 * 4);
        EXPECT_TRUE(std::regex_search(
            output.out, std::regex(R"(^\*\*\*\*\*\* starting queue: \d+ \*\*\*\*\*\*\n)")))
            << output.out;
        EXPECT_TRUE(std::regex_search(
            output.out,
            std::regex(R"(\*\*\*\*\*\* stopped queue \d+ \(duration \d+ msec\) \*\*\*\*\*\* \n$)")))
            << output.out;
        EXPECT_EQ(output.err, "");

        const Wave w = readWave(recordedPath());
        EXPECT_EQ(w.formatTag, 1);
        EXPECT_EQ(w.channels, channels);
        EXPECT_EQ(w.rate, 8000u);
        EXPECT_EQ(w.bits, 16);
        // Fatal on a mismatch, so the loop below compares a recording of the right length.
        ASSERT_EQ(w.samples.size(), 801u * 4 * channels);
        for (std::size_t i = 0; i < w.samples.size(); ++i)
            ASSERT_EQ(w.samples[i], int(i % 4000) - 2000) << i;
    }
}

TEST_F(AQRecorderTest, AStopBeforeTheFirstBufferLeavesAValidEmptyWaveThatReplacesTheLast) {
    recorder.StartRecord("recordedFile.wav");
    // Leaves 1602 samples in the file, so that the empty recording under the same name has
    // something to replace.
    pushIn(ramp(801 * 2, 1), 1);
    recorder.StopRecord();
    ASSERT_EQ(readWave(recordedPath()).samples.size(), 801u * 2);

    recorder.StartRecord("recordedFile.wav");
    EXPECT_EQ(recorder.mPacketsWritten.load(), 0);
    pushIn(ramp(500, 1), 1); // not a whole buffer
    recorder.StopRecord();
    // 500 frames are fewer than the 801 of a buffer, so nothing was written, yet the file must
    // still have a complete header.
    EXPECT_EQ(recorder.mPacketsWritten.load(), 0);
    const Wave w = readWave(recordedPath());
    EXPECT_EQ(w.rate, 8000u);
    EXPECT_TRUE(w.samples.empty());

    recorder.StartRecord("recordedFile.wav");
    pushIn(ramp(801, 1), 1);
    recorder.StopRecord();
    EXPECT_EQ(recorder.mPacketsWritten.load(), 801);
    // Clears the packet count that the stop had left readable.
    recorder.Reset();
    EXPECT_EQ(recorder.mPacketsWritten.load(), 0);
    EXPECT_EQ(readWave(recordedPath()).samples.size(), 801u); // the file stays
}

TEST_F(AQRecorderTest, WithoutTheTraceARecordingPrintsNothing) {
    Log::setEnabled(false);
    CapturedOutput output;
    recorder.StartRecord("recordedFile.wav");
    recorder.StopRecord();
    output.take();
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
    // The file proves that a recording took place although nothing was printed.
    EXPECT_TRUE(std::filesystem::exists(recordedPath()));
}

TEST_F(AQRecorderTest, TheDurationComesFromTheHostClock) {
    CapturedOutput output;
    recorder.StartRecord("recordedFile.wav");
    // Read while recording; both printed lines are compared with it further down.
    const UInt64 before = recorder.mStartNanos;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    recorder.StopRecord();
    output.take();
    std::smatch m;
    // Fatal on failure, since the groups of the match are read next.
    ASSERT_TRUE(std::regex_search(output.out, m,
                                  std::regex(R"(stopped queue (\d+) \(duration (\d+) msec\))")));
    // The number in the stop line is the clock at the stop, so it cannot be below the start.
    EXPECT_GE(std::stoull(m[1]), before);
    EXPECT_GE(std::stoll(m[2]), 30);
    // Generous for a busy machine, yet tight enough to catch a wrong unit: 30 ms printed in
    // microseconds would be 30000.
    EXPECT_LT(std::stoll(m[2]), 5000);
    EXPECT_EQ(std::to_string(before), [&] {
        std::smatch s;
        std::regex_search(output.out, s, std::regex(R"(starting queue: (\d+))"));
        return s[1].str();
    }());
}

TEST_F(AQRecorderTest, WithoutAMicrophoneTheFailureIsPrintedAndNothingRecords) {
    // With no input channels the start fails before a queue exists, so there is nothing to stop
    // afterwards.
    device->setInputChannelCount(0);
    CapturedOutput output;
    recorder.StartRecord("recordedFile.wav");
    output.take();
    EXPECT_EQ(output.err, "Error: couldn't get input channel count ('nohw')\n");
    EXPECT_FALSE(recorder.IsRunning());
    EXPECT_EQ(recorder.mQueueRef, nullptr);

    // A microphone that cannot be opened: the start itself fails, which counts as recording
    // so that the next stop gives back the queue and completes the file.
    device->setInputChannelCount(1);
    // Output stays available and input does not. The channel count is 1 again, so the set-up
    // succeeds and the failure comes from starting the queue.
    device->setAvailable(true, false);
    CapturedOutput second;
    recorder.StartRecord("recordedFile.wav");
    EXPECT_TRUE(recorder.IsRunning());
    recorder.StopRecord();
    second.take();
    EXPECT_NE(second.err.find("Error: AudioQueueStart failed ('!dev')\n"), std::string::npos)
        << second.err;
    EXPECT_FALSE(recorder.IsRunning());
    EXPECT_EQ(recorder.mQueueRef, nullptr);
    EXPECT_EQ(recorder.mFileID, nullptr);
    // The stop completed the header even though no audio ever arrived.
    EXPECT_TRUE(readWave(recordedPath()).samples.empty());
}
