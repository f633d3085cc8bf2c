// The MIDI source, built in: the synthesiser's one-thread effects region runs in place on the
// rendering thread (OpenMpInPlace.h), and what it renders is what libgomp's team of one renders.
#include "AudioPlugin.h"
#include "CrowdedMidi.h"
#include "OpenMpInPlace.h"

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

/// Everything the source renders, read a device buffer at a time.
std::vector<float> renderAll(PcmSource& source) {
    std::vector<float> all;
    std::vector<float> buffer(2 * 4410);
    for (;;) {
        const SInt64 got = source.read(buffer.data(), 4410);
        if (got <= 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * got);
    }
    return all;
}

TEST(MidiRender, EffectsRunInPlaceRenderTheSameSamples) {
    const AudioMidiPlugin* plugin = quilloras_audio_midi_plugin_v1();
    // Both open at once, so each has a synthesiser of its own, fresh from the sound font (one
    // given back keeps its effects' tails).
    std::unique_ptr<PcmSource> withTeam, inPlace;
    ASSERT_EQ(plugin->openMidi(bandBytes(), 0, withTeam), noErr);
    ASSERT_EQ(plugin->openMidi(bandBytes(), 0, inPlace), noErr);

    OpenMpInPlace::setEnabled(false);
    const std::uint64_t before = OpenMpInPlace::regionsRunInPlace();
    const std::vector<float> expected = renderAll(*withTeam);
    EXPECT_EQ(OpenMpInPlace::regionsRunInPlace(), before) << "switched off, libgomp runs them";
    OpenMpInPlace::setEnabled(true);
    const std::vector<float> rendered = renderAll(*inPlace);
    EXPECT_GT(OpenMpInPlace::regionsRunInPlace(), before + 10) << "the regions did not come here";

    ASSERT_GT(expected.size(), 2u * 3 * 44100);
    ASSERT_EQ(rendered.size(), expected.size());
    std::size_t firstDifference = 0;
    while (firstDifference < expected.size() &&
           std::memcmp(&expected[firstDifference], &rendered[firstDifference], sizeof(float)) == 0)
        ++firstDifference;
    EXPECT_EQ(firstDifference, expected.size())
        << "sample " << firstDifference << ": " << rendered[firstDifference] << " against "
        << expected[firstDifference];
    float peak = 0;
    for (float v : expected)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);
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
    const std::vector<float> band = renderAll(*source);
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
        ASSERT_EQ(resumed->read(buffer.data(), 4410), 4410);
        rendered.insert(rendered.end(), buffer.begin(), buffer.end());
    }
    const std::vector<float> expected = renderAll(*whole);
    whole.reset();

    // Neither the file left open nor the synthesiser kept back outlives the delay (the first
    // may have gone already while the other was read: it would have carried on all the same).
    ASSERT_TRUE(plugin->awaitNoSynthesiser(60000));
    EXPECT_EQ(plugin->synthesisers(), 0u);

    // The open file plays on from where it was, as if it had never stopped.
    const std::vector<float> rest = renderAll(*resumed);
    rendered.insert(rendered.end(), rest.begin(), rest.end());
    ASSERT_GT(expected.size(), 2u * 3 * 44100);
    ASSERT_EQ(rendered.size(), expected.size());
    std::size_t firstDifference = 0;
    while (firstDifference < expected.size() &&
           std::memcmp(&expected[firstDifference], &rendered[firstDifference], sizeof(float)) == 0)
        ++firstDifference;
    EXPECT_EQ(firstDifference, expected.size())
        << "sample " << firstDifference << ": " << rendered[firstDifference] << " against "
        << expected[firstDifference];
    resumed.reset();
    unsetenv("QUILLORAS_MIDI_IDLE_MS");
}

} // namespace
