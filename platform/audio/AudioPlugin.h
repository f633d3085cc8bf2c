#pragma once

// The boundary between the audio layer and the libraries that decode files and drive devices.
// Those libraries (PortAudio and its ALSA and JACK back ends, libsndfile with its codecs,
// FluidSynth) are large, and a launch that plays nothing should not pay for loading them. So
// they live in two plugins, loaded by AudioPlugins the first time a sound is opened or a device
// is asked for:
//
//   libquilloras-audio-sound.so   the real device backends (the sound server, PortAudio) and
//                                 every file format but MIDI
//   libquilloras-audio-midi.so    the MIDI synthesiser, loaded for the first MIDI tone only
//
// Both are built by this project with the same compiler, so C++ types cross the boundary. The
// plugins reach the host's log (Log::*) and the session's delivery (AudioSessionInternal.h)
// through symbols the host programs export; see CMakeLists.txt.

#include "AudioDevice.h"
#include "AudioFile.h"
#include "AudioTypes.h"

#include <memory>
#include <string>
#include <vector>

/// Interleaved float frames from some decoder, read sequentially with seeking.
class PcmSource {
  public:
    virtual ~PcmSource() = default;
    virtual Float64 sampleRate() const = 0;
    virtual UInt32 channels() const = 0;
    virtual AudioFileTypeID fileType() const = 0;
    /// Frames in the file, or -1 when not known ahead.
    virtual SInt64 frameCount() const = 0;
    /// Moves to frame; false when that is not possible.
    virtual bool seek(SInt64 frame) = 0;
    /// Reads up to frames frames; returns the count (0 at the end) or -1 on a read error.
    virtual SInt64 read(float* out, SInt64 frames) = 0;
};

/// The sample type of a WAVE file being written.
enum class PcmSample { Int16, Int32, Float32 };

/// A WAVE file being written, frames of the sample type it was created with.
class PcmSink {
  public:
    virtual ~PcmSink() = default;
    /// Moves the write position to frame; false when that is not possible.
    virtual bool seek(SInt64 frame) = 0;
    /// Writes frames interleaved frames; returns how many were written.
    virtual SInt64 write(const void* frames, SInt64 count) = 0;
    /// Finishes the file (its header states the final length); false when that failed.
    virtual bool close() = 0;
};

/// Which real devices to use: Default is the sound server when one answers, else PortAudio
/// (QUILLORAS_AUDIO=pulse|portaudio picks one).
enum class AudioDeviceChoice { Default, PortAudio, SoundServer };

/// What the sound plugin provides.
struct AudioSoundPlugin {
    /// The machine's real input and output devices.
    std::shared_ptr<AudioDeviceBackend> (*devices)(AudioDeviceChoice choice);
    /// Opens a non-MIDI sound file; head holds its first 12 bytes (zeros past a short file).
    OSStatus (*openFile)(const std::string& path, const unsigned char* head,
                         std::unique_ptr<PcmSource>& out);
    /// Creates (or replaces) a WAVE file.
    OSStatus (*createWave)(const std::string& path, Float64 sampleRate, UInt32 channels,
                           PcmSample sample, std::unique_ptr<PcmSink>& out);
    /// Opens a non-MIDI sound file from a descriptor of a regular file that the caller keeps
    /// open for the source's life. The source reads at a position of its own (pread), so several
    /// may read one descriptor at once; bytes stands for the file's size when opened.
    OSStatus (*openDescriptor)(int fd, SInt64 bytes, const unsigned char* head,
                               std::unique_ptr<PcmSource>& out);
    /// Converts mono samples by ratio (output rate / input rate) with libsamplerate; false
    /// when it cannot.
    bool (*resampleMono)(const std::vector<float>& in, double ratio, std::vector<float>& out);
};

/// What the MIDI plugin provides.
struct AudioMidiPlugin {
    /// Renders a checked standard MIDI file that starts at offset in bytes.
    OSStatus (*openMidi)(std::vector<unsigned char> bytes, long offset,
                         std::unique_ptr<PcmSource>& out);
    /// Synthesisers with the sound font loaded, those of open files and the one kept back. One
    /// is given up once no MIDI tone has played on it for QUILLORAS_MIDI_IDLE_MS milliseconds
    /// (30 seconds by default, from a second to a day); an open file then takes another at its
    /// next read.
    std::size_t (*synthesisers)();
    /// Waits until there is none, at most timeoutMs; false when some are left. The delay is
    /// read again now.
    bool (*awaitNoSynthesiser)(long timeoutMs);
    /// Waits until frames frames past a source's position are rendered (or its song has
    /// ended), at most timeoutMs; false when they are not, or the source is not MIDI. A read
    /// after it is given them without waiting: what a reader that must not be given silence
    /// (a render of the whole song) waits on.
    bool (*awaitRendered)(PcmSource& source, SInt64 frames, long timeoutMs);
};

/// The functions each plugin exports, by name.
#define QUILLORAS_AUDIO_SOUND_ENTRY "quilloras_audio_sound_plugin_v1"
#define QUILLORAS_AUDIO_MIDI_ENTRY "quilloras_audio_midi_plugin_v1"
extern "C" const AudioSoundPlugin* quilloras_audio_sound_plugin_v1();
extern "C" const AudioMidiPlugin* quilloras_audio_midi_plugin_v1();
