#pragma once

#include "Result.h"
#include "SoundFile.h"

#include <cstdint>
#include <string>
#include <vector>

/// The stretch of a SoundFile the user chose, in frames of the file.
struct ToneSelection {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    bool fadeIn = false;
    bool fadeOut = false;
};

/// Cuts a tone out of a sound file: the selection decoded again from the file, mixed to mono,
/// brought to the tone's rate, faded, and written as the WAVE file the upload takes (16-bit
/// little-endian PCM, as recordings are).
namespace ToneCut {

/// The longest tone, in seconds.
inline constexpr double kMaxSeconds = 30;
/// A fade lasts a second, or a third of a shorter selection so that the two never meet.
inline constexpr double kFadeSeconds = 1;
/// The tone's rate: the file's own from 8000 to 22050 Hz, else the nearer of the two. 22050 Hz
/// mono keeps a 30-second tone at 1.3 MB, well inside an upload; a phone's speaker plays
/// nothing above its 11 kHz.
inline constexpr int kMinRate = 8000;
inline constexpr int kMaxRate = 22050;

int outputRate(double sourceRate);
/// Frames each fade of a selection of `frames` frames lasts, at rate.
std::int64_t fadeFrames(std::int64_t frames, double rate);

/// An error when the selection is empty, reversed, past the file's end or longer than
/// maxSeconds (a server may take shorter tones than kMaxSeconds); the message is fit to show.
Result<void> check(const SoundFile& file, const ToneSelection& selection,
                   double maxSeconds = kMaxSeconds);

/// The tone's mono samples at outputRate(file.sampleRate()), fades applied. Reads the file.
Result<std::vector<float>> samples(const SoundFile& file, const ToneSelection& selection,
                                   double maxSeconds = kMaxSeconds);

/// The tone as a WAVE file's bytes. Reads the file.
Result<std::string> wave(const SoundFile& file, const ToneSelection& selection,
                         double maxSeconds = kMaxSeconds);

/// A WAVE file of mono 16-bit PCM holding samples (clipped to [-1, 1]).
std::string encodeWave(const std::vector<float>& samples, int rate);

} // namespace ToneCut
