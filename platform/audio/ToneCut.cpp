/*
 * Cuts a selection out of a sound file and turns it into a 16-bit mono WAVE in memory. wave() runs
 * the whole path: samples() checks the selection, decodes and mixes it block by block, converts
 * the rate if it has to, and fades the ends; encodeWave() then puts the header in front. Both
 * steps take their rate from outputRate() on the same file, so the header agrees with the samples.
 * Failures come back as sentences to show.
 */
#include "ToneCut.h"

#include "AudioPlugin.h"
#include "AudioPlugins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ToneCut {

namespace {

// Low byte first whatever the machine's own order, as RIFF wants: 36 in four bytes is 24 00 00 00
// in hex.
void putLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string seconds1(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace

int outputRate(double sourceRate) {
    return static_cast<int>(std::clamp(std::lround(sourceRate), long(kMinRate), long(kMaxRate)));
}

// Capped at a third, so the two fades cannot meet in a short tone: 3000 frames allow at most 1000
// at each end. Below 3 frames the result is 0 and nothing is faded.
std::int64_t fadeFrames(std::int64_t frames, double rate) {
    return std::min(std::int64_t(std::llround(kFadeSeconds * rate)), frames / 3);
}

// endFrame is exclusive, so equal start and end mean an empty selection. In the message the length
// is rounded up to tenths: 30.01 s reads as 30.1, not as the permitted 30.0.
Result<void> check(const SoundFile& file, const ToneSelection& selection, double maxSeconds) {
    if (selection.startFrame < 0 || selection.endFrame > file.frames())
        return fail("The selection lies outside the sound.");
    if (selection.endFrame <= selection.startFrame)
        return fail("The selection is empty: its end must come after its start.");
    const double seconds = double(selection.endFrame - selection.startFrame) / file.sampleRate();
    // A selection made in whole tenths may land a frame past 30 s by rounding.
    if (seconds > maxSeconds + 0.5 / file.sampleRate())
        return fail("A tone is at most " + seconds1(maxSeconds) +
                    " seconds long; this selection is " + seconds1(std::ceil(seconds * 10) / 10) +
                    " seconds.");
    return {};
}

Result<std::vector<float>> samples(const SoundFile& file, const ToneSelection& selection,
                                   double maxSeconds) {
    if (auto ok = check(file, selection, maxSeconds); !ok)
        return fail(ok.error());
    // Read a block at a time and mixed to mono as it comes: a file of many channels at a high
    // rate never holds its interleaved selection in memory.
    auto source = file.decoder();
    if (!source)
        return fail(source.error());
    if (!(*source)->seek(selection.startFrame))
        return fail(file.readFailure());
    const unsigned channels = file.channels();
    constexpr std::int64_t kBlock = 8192;
    std::vector<float> block(std::size_t(kBlock) * channels);
    std::vector<float> mono;
    mono.reserve(std::size_t(selection.endFrame - selection.startFrame));
    for (std::int64_t left = selection.endFrame - selection.startFrame; left > 0;) {
        const SInt64 n = (*source)->read(block.data(), std::min(left, kBlock));
        if (n < 0)
            return fail(file.readFailure());
        // The file's frame count may be an estimate, so the sound can end before the selection
        // does; what was decoded is kept.
        if (n == 0)
            break;
        for (SInt64 f = 0; f < n; ++f) {
            float sum = 0;
            for (unsigned c = 0; c < channels; ++c)
                sum += block[std::size_t(f) * channels + c];
            // The average, not the sum, so mixing cannot make the result louder than the loudest
            // channel: 0.5 and -0.25 give 0.125.
            mono.push_back(sum / float(channels));
        }
        left -= n;
    }
    if (auto unchanged = file.checkUnchanged(); !unchanged)
        return fail(unchanged.error());
    if (mono.empty())
        return fail("The selection holds no sound.");

    const int rate = outputRate(file.sampleRate());
    // Equal only when the source rate is whole and within the limits; then the plugin is not
    // needed here.
    if (double(rate) != file.sampleRate()) {
        const AudioSoundPlugin* plugin = AudioPlugins::sound();
        std::vector<float> converted;
        if (!plugin || !plugin->resampleMono(mono, double(rate) / file.sampleRate(), converted))
            return fail("The selection could not be brought to the tone's sample rate.");
        mono = std::move(converted);
    }
    // Counted after the conversion, because the fade is measured in frames of the output rate.
    const auto n = static_cast<std::int64_t>(mono.size());
    const std::int64_t fade = fadeFrames(n, rate);
    for (std::int64_t i = 0; i < fade; ++i) {
        // With a fade of 4 the gains are 0, 0.25, 0.5 and 0.75, applied inward from each end, so
        // the outermost sample is silent.
        const float gain = float(i) / float(fade);
        if (selection.fadeIn)
            mono[std::size_t(i)] *= gain;
        if (selection.fadeOut)
            mono[std::size_t(n - 1 - i)] *= gain;
    }
    return mono;
}

Result<std::string> wave(const SoundFile& file, const ToneSelection& selection, double maxSeconds) {
    auto mono = samples(file, selection, maxSeconds);
    if (!mono)
        return fail(mono.error());
    return encodeWave(*mono, outputRate(file.sampleRate()));
}

std::string encodeWave(const std::vector<float>& samples, int rate) {
    // Two bytes per sample: 100 samples make 200 data bytes, a RIFF size of 236 and 244 bytes in
    // all. The RIFF size leaves out its own first 8 bytes.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    putLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    putLe(out, 16, 4);
    putLe(out, 1, 2); // PCM
    putLe(out, 1, 2); // mono
    putLe(out, std::uint32_t(rate), 4);
    // Bytes per second, then bytes per frame and bits per sample; all three follow from 16-bit
    // mono and must change together.
    putLe(out, std::uint32_t(rate) * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out += "data";
    putLe(out, dataBytes, 4);
    for (float v : samples) {
        // NaN, the one value unequal to itself, becomes silence. Clamping keeps the product within
        // 16 bits: 1.0 gives 32767, -1.0 gives -32767.
        const float s = (v == v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        putLe(out, std::uint16_t(std::int16_t(std::lround(s * 32767.0f))), 2);
    }
    return out;
}

} // namespace ToneCut
