#include "Waveform.h"
#include "WaveformDecoder.h"

#include "AudioTestSupport.h"
#include "ToneMakerSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <vector>

using namespace audiotest;

namespace {

// At 8000 Hz a bucket is 8 frames. The sound: 80 frames of silence, then 80 at +-0.5 (both
// channels), then 80 frames rising on the left only.
std::vector<float> pattern() {
    std::vector<float> s(240 * 2, 0.0f);
    for (int f = 80; f < 160; ++f)
        s[std::size_t(f) * 2] = s[std::size_t(f) * 2 + 1] = f % 2 ? 0.5f : -0.5f;
    for (int f = 160; f < 240; ++f)
        s[std::size_t(f) * 2] = float(f - 160) / 100.0f;
    return s;
}

TEST(Waveform, ColumnsAreMadeFromTheBuckets) {
    Waveform w(8000);
    ASSERT_EQ(w.framesPerBucket(), 8);
    const auto s = pattern();
    // Fed in odd pieces, as chunks of a decoder land anywhere in a bucket.
    for (std::size_t at = 0; at < 240;) {
        const std::size_t n = std::min<std::size_t>(13, 240 - at);
        w.append(s.data() + at * 2, std::int64_t(n), 2);
        at += n;
    }
    EXPECT_EQ(w.frames(), 240);
    const WaveformColumn silence{0, 0}, loud{-0.5f, 0.5f};
    const struct {
        const char* what;
        std::int64_t start, end;
        int count;
        std::vector<WaveformColumn> want;
    } rows[] = {
        {"three columns", 0, 240, 3, {silence, loud, {0, 79 / 100.0f}}},
        {"one column of all", 0, 240, 1, {{-0.5f, 0.79f}}},
        {"narrower than a bucket", 80, 84, 2, {loud, loud}},
        {"past what is summarised", 200, 400, 2, {{0, 0.79f}, silence}},
        {"empty stretch", 50, 50, 2, {silence, silence}},
        {"no columns", 0, 240, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto got = w.columns(row.start, row.end, row.count);
        ASSERT_EQ(got.size(), row.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].min, row.want[i].min, 1e-4) << i;
            EXPECT_NEAR(got[i].max, row.want[i].max, 1e-4) << i;
        }
    }
}

// The decoder reports as it goes, before it ends, and leaves the whole file summarised; the
// summary is all it keeps.
TEST(WaveformDecoder, FillsTheSummaryAsItGoes) {
    ScratchDir scratch;
    const std::string path = scratch.file("song.ogg");
    const double rate = 44100;
    writeSoundFile(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, rate, 2, music(rate, 2, 44100 * 12));
    auto file = SoundFile::open(path);
    ASSERT_TRUE(file) << file.error();

    std::mutex mutex;
    std::vector<std::pair<std::int64_t, double>> reports;
    std::promise<Result<void>> outcome;
    WaveformDecoder decoder(*file, {[&](std::int64_t frames, double fraction) {
                                        std::lock_guard lock(mutex);
                                        reports.emplace_back(frames, fraction);
                                    },
                                    [&](const Result<void>& r) { outcome.set_value(r); }});
    const auto waveform = decoder.waveform();
    decoder.start();
    const Result<void> done = outcome.get_future().get();
    ASSERT_TRUE(done) << done.error();

    EXPECT_EQ(waveform->frames(), (*file)->frames());
    ASSERT_GE(reports.size(), std::size_t(44100 * 12 / WaveformDecoder::kChunkFrames));
    EXPECT_EQ(reports.front().first, WaveformDecoder::kChunkFrames);
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GT(reports[i].first, reports[i - 1].first);
        EXPECT_GE(reports[i].second, reports[i - 1].second);
        EXPECT_LT(reports[i].second, 1.0);
    }
    // 4 bytes a bucket of 45 frames (about a millisecond): 47 KB for 12 s.
    EXPECT_LE(waveform->bytes(), std::size_t(44100 * 12 / 45 + 2) * 4);
    for (const WaveformColumn& c : waveform->columns(44100, 44100 * 11, 50)) {
        EXPECT_LT(c.min, -0.2f);
        EXPECT_GT(c.max, 0.2f);
        EXPECT_LE(c.max, 1.0f);
    }
}

// A long file is decoded in stretches at once; the summary is the one a single decoder from
// the start makes, for an MP3 too (each stretch's decoder is run in before its first frame;
// its float state then differs in the last bits, which may round a bucket one 16-bit step
// apart).
TEST(WaveformDecoder, StretchesDecodedAtOnceMakeTheSameSummary) {
    ScratchDir scratch;
    const double rate = 8000;
    const std::size_t frames = std::size_t(rate * 130);
    const struct {
        const char* name;
        int format;
    } formats[] = {{"long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                   {"long.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const std::string path = scratch.file(format.name);
        writeSoundFile(path, format.format, rate, 1, music(rate, 1, frames));
        auto file = SoundFile::open(path);
        ASSERT_TRUE(file) << file.error();

        std::promise<Result<void>> outcome;
        WaveformDecoder decoder(*file,
                                {nullptr, [&](const Result<void>& r) { outcome.set_value(r); }});
        decoder.start();
        const Result<void> done = outcome.get_future().get();
        ASSERT_TRUE(done) << done.error();

        Waveform single(rate);
        auto all = (*file)->readFrames(0, (*file)->frames());
        ASSERT_TRUE(all) << all.error();
        single.append(all->data(), std::int64_t(all->size()), 1);
        const auto waveform = decoder.waveform();
        EXPECT_EQ(waveform->frames(), single.frames());
        // One column a bucket over the whole file: every bucket compared.
        const auto count = int(single.frames() / single.framesPerBucket());
        const auto got = waveform->columns(0, count * single.framesPerBucket(), count);
        const auto want = single.columns(0, count * single.framesPerBucket(), count);
        int differ = 0;
        for (std::size_t i = 0; i < want.size(); ++i)
            if ((std::fabs(got[i].min - want[i].min) > 1.5f / 32767 ||
                 std::fabs(got[i].max - want[i].max) > 1.5f / 32767) &&
                ++differ < 4)
                ADD_FAILURE() << "bucket " << i << " of " << want.size() << ": " << got[i].min
                              << " " << got[i].max << " instead of " << want[i].min << " "
                              << want[i].max;
        EXPECT_EQ(differ, 0);
    }
}

// Cancelled midway, the decoder stops at its next chunk and says so; no hook runs after its
// destructor.
TEST(WaveformDecoder, StopsWhenCancelled) {
    ScratchDir scratch;
    const std::string path = scratch.file("song.flac");
    writeSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, music(44100, 2, 44100 * 30));
    auto file = SoundFile::open(path);
    ASSERT_TRUE(file) << file.error();
    std::atomic<int> progressCalls{0}, finishedCalls{0};
    std::atomic<bool> destroyed{false}, lateCall{false};
    std::promise<void> firstChunk, cancelled;
    std::string outcome;
    {
        WaveformDecoder decoder(*file, {[&](std::int64_t, double) {
                                            lateCall = lateCall || destroyed;
                                            if (progressCalls++ == 0) {
                                                firstChunk.set_value();
                                                cancelled.get_future().wait();
                                            }
                                        },
                                        [&](const Result<void>& r) {
                                            lateCall = lateCall || destroyed;
                                            outcome = r ? "success" : r.error();
                                            ++finishedCalls;
                                        }});
        decoder.start();
        firstChunk.get_future().wait();
        decoder.cancel();
        cancelled.set_value();
    }
    destroyed = true;
    EXPECT_FALSE(lateCall);
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_EQ(outcome, "cancelled");
}

} // namespace
