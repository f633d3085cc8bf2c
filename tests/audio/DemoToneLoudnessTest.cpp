// Every tone of the demo catalogue plays about as loud as the others, whatever its format:
// the served files, played by the file player through the virtual sound card.
#include "AudioClassesSupport.h"

#include "AQPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace audiotest;

namespace {

// The loudness compared: the RMS over the first seconds of the tone (all of a shorter one).
constexpr double kSeconds = 3.0;

struct Loudness {
    std::string file;
    double rmsDb = 0;
    double peak = 0;
};

double decibels(double linear) {
    return 20.0 * std::log10(std::max(linear, 1e-9));
}

class DemoToneLoudness : public AudioClassesTest {
  protected:
    Loudness measure(const std::filesystem::path& tone) {
        // Copied under the name the list gives its previews.
        const std::string path = scratch.file("test.mp3");
        std::filesystem::copy_file(tone, path, std::filesystem::copy_options::overwrite_existing);
        AQPlayer player;
        player.StartPlayQueueWithFile(path);
        EXPECT_EQ(player.mRunning.load(), 1u) << tone;
        const Float64 rate = device->outputSampleRate();
        const UInt32 channels = device->outputChannels();
        const auto out = playOut(std::size_t(rate * 30), 1000);
        EXPECT_EQ(player.mRunning.load(), 0u) << tone << " did not end";
        Loudness l{tone.filename().string()};
        const std::size_t n = std::min(out.size(), std::size_t(rate * kSeconds) * channels);
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += double(out[i]) * out[i];
        for (float v : out)
            l.peak = std::max(l.peak, double(std::fabs(v)));
        l.rmsDb = decibels(std::sqrt(sum / double(std::max<std::size_t>(n, 1))));
        return l;
    }
};

} // namespace

TEST_F(DemoToneLoudness, EveryDemoToneIsWithinSixDecibelsOfTheMedianAndNoneClips) {
    CapturedOutput quiet; // the player's start lines
    std::vector<Loudness> all;
    const std::filesystem::path dir = std::filesystem::path(QUILLORAS_DEMO_CATALOGUE_DIR) / "tones";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> tones;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        tones.push_back(entry.path());
    std::sort(tones.begin(), tones.end());
    for (const auto& tone : tones)
        all.push_back(measure(tone));
    quiet.take();
    ASSERT_GE(all.size(), 8u);
    ASSERT_TRUE(std::any_of(all.begin(), all.end(),
                            [](const Loudness& l) { return l.file.ends_with(".mid"); }));

    std::vector<double> levels;
    for (const auto& l : all)
        levels.push_back(l.rmsDb);
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    const double median = levels[levels.size() / 2];
    for (const auto& l : all) {
        SCOPED_TRACE(l.file);
        std::printf("%-22s RMS %6.1f dB (median %+5.1f dB), peak %.3f\n", l.file.c_str(), l.rmsDb,
                    l.rmsDb - median, l.peak);
        EXPECT_LE(std::fabs(l.rmsDb - median), 6.0);
        EXPECT_LT(l.peak, 1.0) << "clips";
    }
}
