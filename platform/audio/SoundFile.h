#pragma once

#include "AudioFile.h"
#include "AudioTypes.h"
#include "Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PcmSource;

/// An audio file the user chose to make a tone from (MP3, WAV, FLAC, Ogg Vorbis and what else
/// libsndfile reads). Opening never blocks: the file is opened non-blocking and anything but a
/// regular file (a FIFO, a device, a directory) is refused before a byte is read. The file stays
/// open for the object's life, so a file deleted or renamed after it was chosen still reads;
/// one that shrinks while it is read ends the read with an error saying so.
///
/// Every read makes a decoder of its own over the one descriptor (each with its own position),
/// so the waveform's decoding and the selection's reading may run at once on different threads.
class SoundFile {
  public:
    struct Limits {
        /// Longer files are refused: a tone is seconds long, and the summary of an hour is kept
        /// well within the memory a screen may take.
        double maxSeconds = 3600;
    };

    /// Opens and checks path. The error is a sentence fit to show, naming the file.
    static Result<std::shared_ptr<SoundFile>> open(const std::string& path, Limits limits);
    static Result<std::shared_ptr<SoundFile>> open(const std::string& path) {
        return open(path, Limits{});
    }

    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    const std::string& path() const { return path_; }
    /// The file's name without its folder, as messages quote it.
    const std::string& displayName() const { return displayName_; }
    double sampleRate() const { return sampleRate_; }
    unsigned channels() const { return channels_; }
    /// One of the kAudioFile*Type codes of AudioFile.h.
    AudioFileTypeID fileType() const { return fileType_; }
    /// Frames the file says it holds (a decoder's estimate for some MP3s; the waveform's
    /// decoding finds the true count).
    std::int64_t frames() const { return frames_; }
    double seconds() const { return double(frames_) / sampleRate_; }
    const Limits& limits() const { return limits_; }

    /// A fresh decoder at frame 0. Thread-safe.
    Result<std::unique_ptr<PcmSource>> decoder() const;

    /// Decodes frames [start, start + count) as interleaved floats, exact to the sample for
    /// every format (an MP3 decoder is run in ahead of start). Fewer frames come back only at
    /// the end of the file; a file that shrank since it was opened is an error. Thread-safe.
    Result<std::vector<float>> readFrames(std::int64_t start, std::int64_t count) const;

    /// An error when the file is now shorter than when it was opened (it was truncated or
    /// rewritten while read); a deleted file is still whole through the open descriptor.
    Result<void> checkUnchanged() const;

    /// The message for a read that failed or ended early.
    std::string readFailure() const;

  private:
    SoundFile() = default;

    int fd_ = -1;
    std::string path_;
    std::string displayName_;
    std::int64_t bytes_ = 0;
    double sampleRate_ = 0;
    unsigned channels_ = 0;
    AudioFileTypeID fileType_ = 0;
    std::int64_t frames_ = 0;
    Limits limits_;
};

/// A length in seconds as the tone maker shows it: "1:02.4", or "1:00:00" for an hour or more.
std::string formatSoundTime(double seconds);
