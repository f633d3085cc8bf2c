#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

/// The lowest and highest sample of a stretch of sound, across all channels, in [-1, 1].
struct WaveformColumn {
    float min = 0;
    float max = 0;
    bool operator==(const WaveformColumn&) const = default;
};

/// A sound's shape without its samples: the lowest and highest sample of every bucket of a few
/// frames (about a millisecond), from which the columns of any strip are made, however wide and
/// over whatever stretch. It takes 4 bytes a millisecond: 2.4 MB for ten minutes, 14 MB for an
/// hour, whatever the rate and channels of the file.
///
/// Written by decoding threads, each a stretch of its own through a Writer, while the screen
/// reads it: reads see the buckets summarised so far, and every call is thread-safe.
class Waveform {
  public:
    /// Summarises consecutive frames from a frame on; writers of different stretches never share
    /// a bucket as long as each starts on a bucket's first frame.
    class Writer {
      public:
        /// startFrame is rounded down to its bucket's first frame.
        Writer(Waveform& waveform, std::int64_t startFrame);
        /// Adds frames interleaved frames of channels channels after those this writer added.
        void append(const float* interleaved, std::int64_t frames, unsigned channels);

      private:
        Waveform& waveform_;
        std::size_t bucket_;
        std::int64_t inBucket_ = 0;
    };

    /// sampleRate says the bucket size; expectedFrames (0 when not known) only reserves room.
    explicit Waveform(double sampleRate, std::int64_t expectedFrames = 0);

    std::int64_t framesPerBucket() const { return framesPerBucket_; }
    double sampleRate() const { return sampleRate_; }
    /// Frames summarised so far (all of them once decoding has finished).
    std::int64_t frames() const { return frames_.load(std::memory_order_acquire); }

    /// count columns evenly over frames [startFrame, endFrame). A column over frames not
    /// summarised yet (or past the end) is {0, 0}: a strip fills in as decoding goes on.
    /// A column narrower than a bucket shows its bucket.
    std::vector<WaveformColumn> columns(std::int64_t startFrame, std::int64_t endFrame,
                                        int count) const;

    /// Adds frames after those summarised so far, for a single writer from the start.
    void append(const float* interleaved, std::int64_t frames, unsigned channels);
    /// Bytes the summary holds.
    std::size_t bytes() const;

  private:
    double sampleRate_;
    std::int64_t framesPerBucket_;
    mutable std::mutex mutex_;
    // Lowest and highest sample of each bucket, scaled to 16 bits; a bucket no writer has
    // reached yet holds {INT16_MAX, INT16_MIN}.
    std::vector<std::int16_t> minMax_;
    std::atomic<std::int64_t> frames_{0};
    Writer single_{*this, 0};
};
