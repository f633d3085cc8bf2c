/*
 * Checks tones cut from sound files against references worked out independently. One test writes
 * generated music in four formats, decodes each file once from the start, and compares every cut
 * with that decoding, frame by frame. Another cuts a sine from a file with a higher rate and
 * judges length, pitch and level, as resampled frames have no direct counterpart in the source.
 * The last one tries selections at and beyond the limits and expects exact messages.
 */
#include "ToneCut.h"

#include "AudioTestSupport.h"
#include "ToneMakerSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace audiotest;

namespace {

// Samples are interleaved, so a stereo frame takes two entries. The info starts zeroed because
// libsndfile wants its format field to be 0 when a file is opened for reading.
struct Decoded {
    SF_INFO info{};
    std::vector<float> samples;
};

/// Every frame of a file as libsndfile reads it from the start, without seeking.
Decoded decodeFromStart(const std::string& path) {
    Decoded d;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &d.info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f)
        return d;
    std::vector<float> block(4096 * std::size_t(d.info.channels));
    // The read returns frames, not floats, hence the multiplication by the channel count. The last
    // block is usually short: 882000 stereo frames make 215 full blocks and one of 1360 frames,
    // which adds 2720 floats. A result of 0 ends the loop.
    for (sf_count_t n; (n = sf_readf_float(f, block.data(), 4096)) > 0;)
        d.samples.insert(d.samples.end(), block.begin(), block.begin() + n * d.info.channels);
    sf_close(f);
    return d;
}

/// A WAVE file's bytes read back as the server reads an upload.
Decoded decodeWave(const std::string& bytes) {
    // Holds a reference to the bytes and the read position. The callbacks get its address on each
    // call, so it has to outlive the open handle; both end within this function.
    struct Memory {
        const std::string& bytes;
        sf_count_t at = 0;
    } memory{bytes};
    SF_VIRTUAL_IO io{[](void* m) { return sf_count_t(static_cast<Memory*>(m)->bytes.size()); },
                     [](sf_count_t offset, int whence, void* m) {
                         auto* mem = static_cast<Memory*>(m);
                         // The offset counts from the current position, the end or the start,
                         // depending on whence.
                         mem->at = (whence == SEEK_CUR   ? mem->at
                                    : whence == SEEK_END ? sf_count_t(mem->bytes.size())
                                                         : 0) +
                                   offset;
                         return mem->at;
                     },
                     [](void* out, sf_count_t count, void* m) {
                         auto* mem = static_cast<Memory*>(m);
                         // Gives no more than what is left. With 100 bytes and the position at 90,
                         // a request for 64 yields 10; a position beyond the end yields 0, which
                         // reads as the end of the file, instead of a negative length.
                         const sf_count_t n = std::max<sf_count_t>(
                             0, std::min(count, sf_count_t(mem->bytes.size()) - mem->at));
                         std::memcpy(out, mem->bytes.data() + mem->at, std::size_t(n));
                         mem->at += n;
                         return n;
                     },
                     [](const void*, sf_count_t, void*) { return sf_count_t(0); },
                     [](void* m) { return static_cast<Memory*>(m)->at; }};
    Decoded d;
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &d.info, &memory);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f)
        return d;
    d.samples.resize(std::size_t(d.info.frames));
    // The first resize makes room for the frames the header promises, one float each as tones are
    // mono; this one trims to those really read, so a test that measures the size sees a tone with
    // missing data as short.
    d.samples.resize(std::size_t(sf_readf_float(f, d.samples.data(), d.info.frames)));
    sf_close(f);
    return d;
}

class ToneCutTest : public ::testing::Test {
  protected:
    ScratchDir scratch;
};

// The tone holds the source's own samples between the handles (mixed to mono), ramped only
// over the fades; the lossy formats are compared with their own decoding, so only the 16-bit
// rounding of the tone separates the two. Far handles catch a seek that lands a few frames off,
// or an MP3 decoder that was not run in after its seek.
TEST_F(ToneCutTest, TheToneHoldsTheSamplesBetweenTheHandles) {
    constexpr double kRate = 22050;
    const struct {
        const char* name;
        int format;
    } formats[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    // The selections cover both fade lengths: two seconds are 44100 frames, so a third, 14700, is
    // the shorter limit, while the longer ones get a full second, 22050. The last starts at 38 s
    // after the one before it ended at 40 s, so the same open file must also go backwards.
    const struct {
        std::int64_t start, end;
        bool fadeIn, fadeOut;
    } selections[] = {
        {0, std::int64_t(kRate * 2), false, false},
        {std::int64_t(kRate * 13.37), std::int64_t(kRate * 21.5), true, true},
        {std::int64_t(kRate * 30) + 17, std::int64_t(kRate * 40), true, false},
        {std::int64_t(kRate * 38), std::int64_t(kRate * 40), false, true},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string path = scratch.file(format.name);
        writeSoundFile(path, format.format, kRate, 2, music(kRate, 2, std::size_t(kRate * 40)));
        const Decoded source = decodeFromStart(path);
        auto file = SoundFile::open(path);
        ASSERT_TRUE(file) << file.error();
        for (const auto& s : selections) {
            SCOPED_TRACE(testing::Message() << "from " << s.start << " to " << s.end);
            // A file may report fewer frames than were written to it, so the end is held to what
            // it has.
            const std::int64_t end = std::min<std::int64_t>(s.end, (*file)->frames());
            auto tone = ToneCut::wave(**file, {s.start, end, s.fadeIn, s.fadeOut});
            ASSERT_TRUE(tone) << tone.error();
            const Decoded got = decodeWave(*tone);
            EXPECT_EQ(got.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            EXPECT_EQ(got.info.channels, 1);
            EXPECT_EQ(got.info.samplerate, int(kRate));
            const auto frames = std::int64_t(got.samples.size());
            ASSERT_EQ(frames, end - s.start);
            const std::int64_t fade = ToneCut::fadeFrames(frames, kRate);
            EXPECT_EQ(fade, std::min<std::int64_t>(std::int64_t(kRate), frames / 3));
            // Counts every frame outside the tolerance, but only the first three are printed, so a
            // cut that is off throughout doesn't flood the log.
            int wrong = 0;
            for (std::int64_t i = 0; i < frames; ++i) {
                // Two floats per source frame: tone frame 0 of a cut from frame 661517 is the mean
                // of entries 1323034 and 1323035.
                const std::size_t at = std::size_t(s.start + i) * 2;
                float want = (source.samples[at] + source.samples[at + 1]) / 2;
                if (s.fadeIn && i < fade)
                    want *= float(i) / float(fade);
                // Mirrors the fade-in: the last frame is multiplied by 0, just as the first one is
                // there. With a fade of 14700, the frame 7350 before the last is at half level.
                if (s.fadeOut && frames - 1 - i < fade)
                    want *= float(frames - 1 - i) / float(fade);
                // Lossy decoding can overshoot full scale, which 16-bit samples cannot hold.
                want = std::clamp(want, -1.0f, 1.0f);
                // Half a step of rounding, and half one of scale: 16-bit samples are written
                // over 32767 steps and read back over 32768.
                if (std::fabs(got.samples[std::size_t(i)] - want) > 2.0f / 32768 && ++wrong < 4)
                    ADD_FAILURE() << "frame " << i << ": " << got.samples[std::size_t(i)]
                                  << " instead of " << want;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A CD-rate stereo file becomes a 22050 Hz mono tone of the selection's length, its pitch kept.
TEST_F(ToneCutTest, AFasterFileIsBroughtToTheTonesRate) {
    const std::string path = scratch.file("cd.flac");
    writeSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                   sine(44100, 2, 44100 * 4, 1000, 0.5f));
    auto file = SoundFile::open(path);
    ASSERT_TRUE(file) << file.error();
    // Selections count frames at the file's own rate: 44100 to 132300 is two seconds, which become
    // about 44100 frames at 22050 Hz.
    auto tone = ToneCut::samples(**file, {44100, 44100 * 3, false, false});
    ASSERT_TRUE(tone) << tone.error();
    EXPECT_NEAR(double(tone->size()), 22050 * 2, 2);
    // 1000 Hz over two seconds: 4000 rising and falling zero crossings, away from the ends.
    int crossings = 0;
    for (std::size_t i = 1000; i + 1000 < tone->size(); ++i)
        crossings += ((*tone)[i - 1] < 0) != ((*tone)[i] < 0);
    // Only the size less 2000 frames was searched: for 44100 frames that is 42100, or about 3819
    // crossings. A tone at half the pitch would give half as many.
    EXPECT_NEAR(crossings, 2.0 * 1000 * double(tone->size() - 2000) / 22050, 2);
    for (std::size_t i = 1000; i + 1000 < tone->size(); ++i)
        ASSERT_LT(std::fabs((*tone)[i]), 0.52f) << i;
    // One rate from each range: above 22050 is lowered to it, 16000 is kept, and 4000 is raised to
    // 8000.
    EXPECT_EQ(ToneCut::outputRate(44100), 22050);
    EXPECT_EQ(ToneCut::outputRate(16000), 16000);
    EXPECT_EQ(ToneCut::outputRate(4000), 8000);
}

TEST_F(ToneCutTest, SelectionsAreChecked) {
    const std::string path = scratch.file("long.wav");
    writeWav(path, 8000, 1, music(8000, 1, 8000 * 40));
    auto file = SoundFile::open(path);
    ASSERT_TRUE(file) << file.error();
    // At 8000 frames a second the limit is 240000 frames and the file has 320000. One frame over
    // the limit must read as 30.1, since 30.0 would contradict the refusal. An end equal to the
    // file's length is accepted, as the end is exclusive. The selection from 39 to 41 s is short
    // enough, so only its place can be at fault.
    const struct {
        ToneSelection selection;
        const char* says; // nullptr: accepted
    } rows[] = {
        {{0, 8000 * 30, true, true}, nullptr},
        {{8000 * 10, 8000 * 40, false, false}, nullptr},
        {{0, 8000 * 30 + 1, false, false},
         "A tone is at most 30.0 seconds long; this selection is 30.1 seconds."},
        {{0, 8000 * 35, false, false},
         "A tone is at most 30.0 seconds long; this selection is 35.0 seconds."},
        {{500, 500, false, false}, "The selection is empty: its end must come after its start."},
        {{900, 100, false, false}, "The selection is empty: its end must come after its start."},
        {{-1, 100, false, false}, "The selection lies outside the sound."},
        {{8000 * 39, 8000 * 41, false, false}, "The selection lies outside the sound."},
    };
    // A server that takes shorter tones says so, and its limit holds.
    auto shorter = ToneCut::wave(**file, {0, 8000 * 21, false, false}, 20);
    ASSERT_FALSE(shorter);
    EXPECT_EQ(shorter.error(),
              "A tone is at most 20.0 seconds long; this selection is 21.0 seconds.");
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.selection.startFrame << " to " << row.selection.endFrame);
        auto tone = ToneCut::wave(**file, row.selection);
        if (!row.says) {
            ASSERT_TRUE(tone) << tone.error();
            // A 44-byte header and two bytes a frame: 240000 frames make 480044 bytes. The frame
            // counts match because a file at 8000 Hz is not resampled.
            EXPECT_EQ(tone->size(),
                      44 + 2 * std::size_t(row.selection.endFrame - row.selection.startFrame));
        } else {
            ASSERT_FALSE(tone);
            EXPECT_EQ(tone.error(), row.says);
        }
    }
}

} // namespace
