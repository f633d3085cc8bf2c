#pragma once

#include "AudioTestSupport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace audiotest {

/// Music-like test sound: a sine with a slow swell under noise, different on each channel,
/// so that a cut taken from the wrong place, or a channel lost, shows in the samples.
inline std::vector<float> music(double rate, unsigned channels, std::size_t frames) {
    std::vector<float> out(frames * channels);
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> spread(-0.1f, 0.1f);
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) {
            const double t = double(f) / rate;
            out[f * channels + c] =
                float(0.5 * std::sin(2 * M_PI * (330 + 110 * c) * t) * (0.6 + 0.4 * std::sin(t))) +
                spread(noise);
        }
    return out;
}

} // namespace audiotest
