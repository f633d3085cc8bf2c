#pragma once

#include "Result.h"
#include "SoundFile.h"
#include "Waveform.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/// Decodes a SoundFile on threads of its own into a Waveform, which the screen may draw from
/// while it fills. Nothing of the decoded sound is kept but the summary. A long file is cut
/// into stretches decoded at once (up to kMaxThreads, each at least kMinStretchSeconds long),
/// so that a song's whole waveform is there in a fraction of the time one decoder takes.
///
/// The hooks are called on the decoding threads, one call at a time (a screen posts them to
/// its own thread): after each chunk, and once at the end with the outcome. Destroying the
/// decoder stops it and waits for its threads; no hook is called after the destructor returns.
class WaveformDecoder {
  public:
    struct Hooks {
        /// After each chunk: frames summarised so far, and the fraction of the file they are
        /// (by the frames it claims; kept below 1 until the end).
        std::function<void(std::int64_t frames, double fraction)> progress;
        /// Once: success with the whole file summarised, or why it failed (not audio after
        /// all, damaged further in, changed while read, longer than the limit, no sound).
        std::function<void(const Result<void>& outcome)> finished;
    };

    /// Frames decoded between two progress reports.
    static constexpr std::int64_t kChunkFrames = 16384;
    static constexpr unsigned kMaxThreads = 4;
    static constexpr double kMinStretchSeconds = 30;

    WaveformDecoder(std::shared_ptr<const SoundFile> file, Hooks hooks);
    ~WaveformDecoder();
    WaveformDecoder(const WaveformDecoder&) = delete;
    WaveformDecoder& operator=(const WaveformDecoder&) = delete;

    /// The summary being filled; the same object for the decoder's life.
    std::shared_ptr<const Waveform> waveform() const { return waveform_; }
    /// Starts the thread (once).
    void start();
    /// Asks the thread to stop soon; finished is then called with an error "cancelled".
    void cancel() { cancelled_.store(true); }
    /// Waits for the thread to end.
    void wait();

  private:
    void run();
    /// Summarises frames [from, to) (to -1: to the end of the file).
    Result<void> decodeStretch(std::int64_t from, std::int64_t to);
    void report();

    std::shared_ptr<const SoundFile> file_;
    Hooks hooks_;
    std::shared_ptr<Waveform> waveform_;
    std::atomic<bool> cancelled_{false};
    // Set when a stretch failed: the others stop too.
    std::atomic<bool> failed_{false};
    std::atomic<std::int64_t> decoded_{0};
    std::mutex hookMutex_;
    std::thread thread_;
};
