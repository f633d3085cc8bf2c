/*
 * Folds interleaved float samples into one minimum and maximum per bucket and answers drawing
 * requests from those pairs alone. Each Writer keeps its own bucket and fill level, while the
 * pairs are shared and touched under the waveform's mutex by writers and readers alike. An
 * untouched bucket has its minimum above its maximum, so merging needs no special case and columns
 * can tell where nothing was summarised.
 */
#include "Waveform.h"

#include <algorithm>
#include <cmath>

namespace {

std::int16_t toSample16(float v) {
    if (!(v == v))
        return 0; // not a number: nothing to draw
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

// At 44100 Hz a bucket is 45 frames, 44.1 rounded up.
Waveform::Waveform(double sampleRate, std::int64_t expectedFrames)
    : sampleRate_(sampleRate),
      framesPerBucket_(std::max<std::int64_t>(1, std::int64_t(std::ceil(sampleRate / 1000.0)))) {
    // Room for what the file claims, within an hour at this rate: a lying header costs nothing.
    const std::int64_t frames =
        std::clamp<std::int64_t>(expectedFrames, 0, std::int64_t(sampleRate * 3600));
    minMax_.reserve(static_cast<std::size_t>(frames / framesPerBucket_ + 1) * 2);
    // Filled to the whole reserved size, so a writer starting midway finds its buckets in place.
    // Left at zero, the pairs would hold every minimum at or below 0 and every maximum at or above
    // it.
    minMax_.assign(minMax_.capacity(), 0);
    for (std::size_t i = 0; i < minMax_.size(); i += 2) {
        minMax_[i] = INT16_MAX;
        minMax_[i + 1] = INT16_MIN;
    }
}

void Waveform::append(const float* interleaved, std::int64_t frames, unsigned channels) {
    single_.append(interleaved, frames, channels);
}

Waveform::Writer::Writer(Waveform& waveform, std::int64_t startFrame)
    : waveform_(waveform),
      bucket_(std::size_t(std::max<std::int64_t>(startFrame, 0) / waveform.framesPerBucket_)) {}

void Waveform::Writer::append(const float* interleaved, std::int64_t frames, unsigned channels) {
    if (frames <= 0 || channels == 0)
        return;
    const std::int64_t perBucket = waveform_.framesPerBucket_;
    std::lock_guard lock(waveform_.mutex_);
    std::vector<std::int16_t>& minMax = waveform_.minMax_;
    // Rounded up: with 45 frames to a bucket, 10 already in the current one and 100 to add, (110 +
    // 44) / 45 gives 3 buckets.
    const std::size_t needed =
        bucket_ + std::size_t((inBucket_ + frames + perBucket - 1) / perBucket);
    if (minMax.size() < needed * 2) {
        minMax.reserve(std::max(needed * 2, minMax.capacity() + minMax.capacity() / 2));
        while (minMax.size() < needed * 2) {
            minMax.push_back(INT16_MAX);
            minMax.push_back(INT16_MIN);
        }
    }
    std::int64_t f = 0;
    while (f < frames) {
        const std::int64_t take = std::min(frames - f, perBucket - inBucket_);
        float lo = 1, hi = -1;
        const float* p = interleaved + f * channels;
        for (std::int64_t i = 0; i < take * std::int64_t(channels); ++i) {
            // The order of arguments matters: a NaN sample compares false, so the running value is
            // kept.
            lo = std::min(lo, p[i]);
            hi = std::max(hi, p[i]);
        }
        std::int16_t& bucketMin = minMax[bucket_ * 2];
        std::int16_t& bucketMax = minMax[bucket_ * 2 + 1];
        bucketMin = std::min(bucketMin, toSample16(lo));
        bucketMax = std::max(bucketMax, toSample16(hi));
        inBucket_ += take;
        if (inBucket_ == perBucket) {
            inBucket_ = 0;
            ++bucket_;
        }
        f += take;
    }
    waveform_.frames_.fetch_add(frames, std::memory_order_release);
}

std::vector<WaveformColumn> Waveform::columns(std::int64_t startFrame, std::int64_t endFrame,
                                              int count) const {
    std::vector<WaveformColumn> out(static_cast<std::size_t>(std::max(count, 0)));
    if (count <= 0 || endFrame <= startFrame)
        return out;
    std::lock_guard lock(mutex_);
    const auto buckets = static_cast<std::int64_t>(minMax_.size() / 2);
    const double span = double(endFrame - startFrame) / count;
    for (int c = 0; c < count; ++c) {
        const std::int64_t from = startFrame + std::int64_t(std::llround(span * c));
        // Both edges are rounded from the same products, so columns leave no gap: frames 0 to 10
        // in 4 columns split at 3, 5 and 8.
        const std::int64_t to =
            std::max(from + 1, startFrame + std::int64_t(std::llround(span * (c + 1))));
        // Division rounds toward zero, so a frame just before the start would otherwise show
        // bucket 0.
        if (from < 0)
            continue;
        const std::int64_t first = from / framesPerBucket_;
        const std::int64_t last = std::min(buckets, (to - 1) / framesPerBucket_ + 1);
        std::int16_t lo = INT16_MAX, hi = INT16_MIN;
        for (std::int64_t b = first; b < last; ++b) {
            lo = std::min(lo, minMax_[std::size_t(b) * 2]);
            hi = std::max(hi, minMax_[std::size_t(b) * 2 + 1]);
        }
        if (lo <= hi)
            out[std::size_t(c)] = {lo / 32767.0f, hi / 32767.0f};
    }
    return out;
}

// Counts the capacity, room reserved but not yet used included.
std::size_t Waveform::bytes() const {
    std::lock_guard lock(mutex_);
    return minMax_.capacity() * sizeof(std::int16_t);
}
