// The MIDI source, built in: what it renders however it is read, and what reading it costs the
// reading thread.
#include "AudioPlugin.h"
#include "CrowdedMidi.h"
#include "ThreadAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

extern "C" const AudioMidiPlugin* quilloras_audio_midi_plugin_v1();

namespace {

/// Three seconds of chords on four channels and drums on channel 10, with reverb, chorus and
/// pan set per channel and a pitch bend, so that both effects and many voices are in play.
std::vector<unsigned char> bandBytes() {
    std::vector<unsigned char> track;
    const auto event = [&](unsigned char delta, std::initializer_list<int> bytes) {
        track.push_back(delta);
        for (int b : bytes)
            track.push_back(static_cast<unsigned char>(b));
    };
    const int programs[] = {0, 48, 33, 81};
    for (int ch = 0; ch < 4; ++ch) {
        event(0, {0xC0 | ch, programs[ch]});
        event(0, {0xB0 | ch, 91, 40 + 20 * ch}); // reverb send
        event(0, {0xB0 | ch, 93, 30 * ch});      // chorus send
        event(0, {0xB0 | ch, 10, 16 + 32 * ch}); // pan
    }
    event(0, {0xB9, 91, 70});
    for (int bar = 0; bar < 12; ++bar) {
        const int root = 48 + (bar * 5) % 12;
        for (int ch = 0; ch < 4; ++ch)
            for (int step : {0, 4, 7})
                event(0, {0x90 | ch, root + 12 * (ch % 2) + step, 70 + 10 * ch});
        event(0, {0x99, 36 + 2 * (bar % 3), 110});
        event(0, {0xE2, 0, 64 + 4 * (bar % 6)});
        event(0x30, {0x89, 36 + 2 * (bar % 3), 0});
        for (int ch = 0; ch < 4; ++ch)
            for (int step : {0, 4, 7})
                event(0, {0x80 | ch, root + 12 * (ch % 2) + step, 0});
    }
    event(0, {0xFF, 0x2F, 0x00});
    std::vector<unsigned char> file = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                                       0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<std::uint32_t>(track.size());
    for (int shift : {24, 16, 8, 0})
        file.push_back(static_cast<unsigned char>(size >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

constexpr long kRenderWaitMs = 60000;

/// Everything the source renders from where it is, read `frames` at a time; each read comes
/// once the renderer has rendered it, so that a slow machine is never given silence.
std::vector<float> renderAll(const AudioMidiPlugin& plugin, PcmSource& source,
                             SInt64 frames = 4410) {
    std::vector<float> all;
    std::vector<float> buffer(std::size_t(2 * frames));
    for (;;) {
        EXPECT_TRUE(plugin.awaitRendered(source, frames, kRenderWaitMs));
        const SInt64 got = source.read(buffer.data(), frames);
        if (got <= 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * got);
    }
    return all;
}

/// FNV-1a over the samples' bytes.
std::uint64_t fingerprint(const std::vector<float>& samples) {
    std::uint64_t hash = 1469598103934665603ull;
    for (float v : samples) {
        unsigned char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        for (unsigned char b : bytes)
            hash = (hash ^ b) * 1099511628211ull;
    }
    return hash;
}

void expectSameSamples(const std::vector<float>& rendered, const std::vector<float>& expected) {
    ASSERT_EQ(rendered.size(), expected.size());
    std::size_t firstDifference = 0;
    while (firstDifference < expected.size() &&
           std::memcmp(&expected[firstDifference], &rendered[firstDifference], sizeof(float)) == 0)
        ++firstDifference;
    EXPECT_EQ(firstDifference, expected.size())
        << "sample " << firstDifference << ": " << rendered[firstDifference] << " against "
        << expected[firstDifference];
}

TEST(MidiRender, TheSongRendersTheSameSamplesHoweverItIsRead) {
    const AudioMidiPlugin* plugin = quilloras_audio_midi_plugin_v1();
    // Both open at once, so each has a synthesiser of its own, fresh from the sound font (one
    // given back keeps its effects' tails).
    std::unique_ptr<PcmSource> whole, skipping;
    ASSERT_EQ(plugin->openMidi(bandBytes(), 0, whole), noErr);
    ASSERT_EQ(plugin->openMidi(bandBytes(), 0, skipping), noErr);

    const std::vector<float> expected = renderAll(*plugin, *whole);
    // The band as this synthesiser and sound font have always rendered it, limiter and all:
    // 8.3 seconds, most of it the reverb's tail.
    EXPECT_EQ(expected.size(), 2u * 366353);
    EXPECT_EQ(fingerprint(expected), 0xc9b74e4f859cebf3ull);
    float peak = 0;
    for (float v : expected)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);

    // Small reads, and a seek forward past what the renderer had rendered ahead (a second): the
    // frames skipped are rendered and dropped, and what follows them is the same.
    constexpr SInt64 kSkipTo = 200000;
    std::vector<float> start(2 * 1000);
    ASSERT_TRUE(plugin->awaitRendered(*skipping, 1000, kRenderWaitMs));
    ASSERT_EQ(skipping->read(start.data(), 1000), 1000);
    EXPECT_EQ(std::memcmp(start.data(), expected.data(), start.size() * sizeof(float)), 0);
    ASSERT_TRUE(skipping->seek(kSkipTo));
    const std::vector<float> rest = renderAll(*plugin, *skipping, 1000);
    expectSameSamples(rest, std::vector<float>(expected.begin() + 2 * kSkipTo, expected.end()));

    // A seek past the end lands on it.
    ASSERT_TRUE(skipping->seek(0));
    ASSERT_TRUE(skipping->seek(10 * 366353));
    std::vector<float> buffer(2 * 4410);
    EXPECT_TRUE(plugin->awaitRendered(*skipping, 4410, kRenderWaitMs));
    EXPECT_EQ(skipping->read(buffer.data(), 4410), 0);
    EXPECT_EQ(skipping->frameCount(), 366353);
}

TEST(MidiRender, ReadingCopiesRenderedFramesWithoutAllocating) {
    // The reader is where the player's buffers are filled: it only copies what the rendering
    // thread has rendered, and whatever the synthesiser allocates it allocates there.
    const AudioMidiPlugin* plugin = quilloras_audio_midi_plugin_v1();
    std::unique_ptr<PcmSource> source;
    ASSERT_EQ(plugin->openMidi(bandBytes(), 0, source), noErr);
    std::vector<float> buffer(2 * 4410);
    std::uint64_t allocations = 0;
    SInt64 frames = 0;
    for (;;) {
        ASSERT_TRUE(plugin->awaitRendered(*source, 4410, kRenderWaitMs));
        const std::uint64_t before = ThreadAllocations::count();
        const SInt64 got = source->read(buffer.data(), 4410);
        allocations += ThreadAllocations::count() - before;
        if (got <= 0)
            break;
        frames += got;
    }
    EXPECT_GT(frames, 3 * 44100);
    EXPECT_EQ(allocations, 0u);

    // The counter does see this thread's allocations.
    const std::uint64_t before = ThreadAllocations::count();
    void* volatile block = std::malloc(64);
    std::free(block);
    EXPECT_EQ(ThreadAllocations::count(), before + 1);
}

TEST(MidiRender, ABurstOfNotesIsSentToTheSynthesiserOffTheReadingThread) {
    // Nine hundred thousand notes struck at once take the synthesiser seconds. The reader (the
    // UI thread, for the player) is given silence meanwhile instead of waiting for them, and
    // letting go of the tone does not wait for the notes still to be struck.
    const AudioMidiPlugin* plugin = quilloras_audio_midi_plugin_v1();
    std::unique_ptr<PcmSource> source;
    ASSERT_EQ(plugin->openMidi(crowdedmidi::notesAtOnce(900'000), 0, source), noErr);
    std::vector<float> buffer(2 * 4410, 1.0f);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(source->read(buffer.data(), 4410), 4410);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float v) { return v == 0.0f; }));
    }
    source.reset();

    // The synthesiser it gave back plays the next tone at once.
    ASSERT_EQ(plugin->openMidi(bandBytes(), 0, source), noErr);
    const std::vector<float> band = renderAll(*plugin, *source);
    EXPECT_GT(band.size(), 2u * 3 * 44100);
    float peak = 0;
    for (float v : band)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(peak, 1.0f);
}

TEST(MidiRender, AFileNotReadForTheIdleDelayGivesUpItsSynthesiserAndCarriesOnWhereItWas) {
    ASSERT_EQ(setenv("QUILLORAS_MIDI_IDLE_MS", "1000", 1), 0);
    const AudioMidiPlugin* plugin = quilloras_audio_midi_plugin_v1();
    // What the tests before kept goes first, so that both files have fresh synthesisers.
    ASSERT_TRUE(plugin->awaitNoSynthesiser(60000));
    std::unique_ptr<PcmSource> whole, resumed;
    ASSERT_EQ(plugin->openMidi(bandBytes(), 0, whole), noErr);
    ASSERT_EQ(plugin->openMidi(bandBytes(), 0, resumed), noErr);

    // A second and a half of one, then all of the other, which is closed.
    std::vector<float> rendered;
    std::vector<float> buffer(2 * 4410);
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(plugin->awaitRendered(*resumed, 4410, kRenderWaitMs));
        ASSERT_EQ(resumed->read(buffer.data(), 4410), 4410);
        rendered.insert(rendered.end(), buffer.begin(), buffer.end());
    }
    const std::vector<float> expected = renderAll(*plugin, *whole);
    whole.reset();

    // Neither the file left open nor the synthesiser kept back outlives the delay (the first
    // may have gone already while the other was read: it would have carried on all the same).
    ASSERT_TRUE(plugin->awaitNoSynthesiser(60000));
    EXPECT_EQ(plugin->synthesisers(), 0u);

    // The open file plays on from where it was, as if it had never stopped.
    const std::vector<float> rest = renderAll(*plugin, *resumed);
    rendered.insert(rendered.end(), rest.begin(), rest.end());
    ASSERT_GT(expected.size(), 2u * 3 * 44100);
    expectSameSamples(rendered, expected);
    resumed.reset();
    unsetenv("QUILLORAS_MIDI_IDLE_MS");
}

} // namespace
