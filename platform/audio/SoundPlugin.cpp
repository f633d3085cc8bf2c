// The sound plugin: the real devices and every file format libsndfile reads, and the WAVE
// files recordings are written to.
#include "AudioFile.h"
#include "AudioPlugin.h"
#include "PortAudioBackend.h"
#include "PulseAudioBackend.h"

#include "Log.h"

#include <samplerate.h>
#include <sndfile.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UInt32 kMaxChannels = 32;

// The subtype bits are masked off first, so a 16-bit and a float WAV give the same type.
// Containers without a case of their own share one catch-all code.
AudioFileTypeID typeOfSndfileFormat(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return kAudioFileWAVEType;
    case SF_FORMAT_AIFF:
        return kAudioFileAIFFType;
    case SF_FORMAT_FLAC:
        return kAudioFileFLACType;
    case SF_FORMAT_OGG:
        return kAudioFileOggType;
    case SF_FORMAT_MPEG:
        return kAudioFileMP3Type;
    default:
        return fourCC("sndf");
    }
}

// An MP3 decoder put at a frame by a seek has not got the bit reservoir and the overlap of the
// frames before it, and its first samples differ from those of a decoder that came through;
// it is put this far ahead instead (ten MPEG frames) and run in.
constexpr sf_count_t kMpegRunIn = 11520;

/// A descriptor read at a position of its own, for libsndfile's virtual I/O.
struct DescriptorReader {
    // Borrowed: nothing here closes it, so it has to stay open as long as the reader is used.
    int fd;
    sf_count_t bytes;
    sf_count_t position = 0;
};

sf_count_t descriptorLength(void* user) {
    return static_cast<DescriptorReader*>(user)->bytes;
}

// Only moves the reader's own position; the descriptor's offset is untouched. With 1000 bytes, an
// offset of -128 from SEEK_END gives 872. A target before the start returns -1 and leaves the
// position as it was, while one past the end is accepted and the next read finds nothing.
sf_count_t descriptorSeek(sf_count_t offset, int whence, void* user) {
    auto* r = static_cast<DescriptorReader*>(user);
    const sf_count_t base = whence == SEEK_CUR ? r->position : whence == SEEK_END ? r->bytes : 0;
    if (base + offset < 0)
        return -1;
    r->position = base + offset;
    return r->position;
}

// Uses pread with an explicit offset, so several decoders can share one descriptor without moving
// each other. It loops because pread may deliver less than was asked for, and returns the bytes
// gathered so far when the data ends.
sf_count_t descriptorRead(void* out, sf_count_t count, void* user) {
    auto* r = static_cast<DescriptorReader*>(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(r->fd, static_cast<char*>(out) + done, std::size_t(count - done),
                                  off_t(r->position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the end (the file may have shrunk), or an error: the decoder sees an end
        done += n;
        r->position += n;
    }
    return done;
}

// Fills the write slot of the callback table; openDescriptor opens for reading only.
sf_count_t descriptorWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t descriptorTell(void* user) {
    return static_cast<DescriptorReader*>(user)->position;
}

// Owns the libsndfile handle and, when opened over a descriptor, the reader behind it; openFile
// leaves the reader null. position_ follows the next frame to be decoded, which lets seek()
// recognise a move that is not needed.
class SndfileSource final : public PcmSource {
  public:
    explicit SndfileSource(SNDFILE* file, const SF_INFO& info,
                           std::unique_ptr<DescriptorReader> reader = nullptr)
        : reader_(std::move(reader)), file_(file), info_(info) {}
    // The destructor's body runs before the members are destroyed, so the reader still exists
    // while libsndfile closes.
    ~SndfileSource() override { sf_close(file_); }

    Float64 sampleRate() const override { return info_.samplerate; }
    UInt32 channels() const override { return UInt32(info_.channels); }
    AudioFileTypeID fileType() const override { return typeOfSndfileFormat(info_.format); }
    SInt64 frameCount() const override { return info_.frames; }

    bool seek(SInt64 frame) override {
        // Seeking to where the decoder already stands leaves its state alone, so continuous
        // reading costs no run-in, and a source that cannot seek can still be read from the start.
        if (frame == position_)
            return true;
        if (!info_.seekable)
            return false;
        const bool mpeg = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
        // A seek to frame 50000 of an MP3 goes to 38480 and decodes 11520 frames to get there; a
        // seek to 5000 can only start at 0 and runs in 5000. Other formats go straight to the
        // frame.
        const sf_count_t runIn = mpeg ? std::min<sf_count_t>(frame, kMpegRunIn) : 0;
        if (sf_seek(file_, frame - runIn, SEEK_SET) < 0)
            return false;
        position_ = frame - runIn;
        if (runIn > 0) {
            std::vector<float> scratch(std::size_t(runIn) * std::size_t(info_.channels));
            // The run-in samples are thrown away. Getting fewer than asked for means the target
            // frame was not reached, so the seek fails.
            if (sf_readf_float(file_, scratch.data(), runIn) != runIn)
                return false;
            position_ = frame;
        }
        return true;
    }

    SInt64 read(float* out, SInt64 frames) override {
        const sf_count_t n = sf_readf_float(file_, out, frames);
        if (n < 0)
            return -1;
        position_ += n;
        // Frames decoded before an error are handed over first; -1 is returned only when a call
        // brings nothing and libsndfile holds an error. A plain 0 is the end of the sound.
        if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR && n == 0)
            return -1;
        return n;
    }

  private:
    std::unique_ptr<DescriptorReader> reader_; // before file_, which reads through it
    SNDFILE* file_;
    SF_INFO info_;
    SInt64 position_ = 0;
};

// Needs at least 4 readable bytes. The last test looks for the eleven set bits that begin an MPEG
// frame: FF FB passes, since FB & E0 is E0. That covers MP3 files without an ID3 tag in front.
bool knownAudioMagic(const unsigned char* head) {
    return std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "FORM", 4) == 0 ||
           std::memcmp(head, "fLaC", 4) == 0 || std::memcmp(head, "OggS", 4) == 0 ||
           std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
}

// The sign of channels is tested before the cast, which would turn a negative count into a huge
// one. Zero frames are allowed here; SoundFile::open refuses them with a message of its own.
bool usableInfo(const SF_INFO& info) {
    return info.channels > 0 && UInt32(info.channels) <= kMaxChannels && info.samplerate > 0 &&
           info.samplerate <= 768000 && info.frames >= 0;
}

OSStatus openFile(const std::string& path, const unsigned char* head,
                  std::unique_ptr<PcmSource>& out) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        QLOG_ERROR("can't read audio file %s: %s", path.c_str(), sf_strerror(nullptr));
        // The reader's own error depends on the name it was given; what the bytes start with
        // tells a damaged audio file from something that is no audio at all.
        return knownAudioMagic(head) ? kAudioFileInvalidFileError
                                     : kAudioFileUnsupportedFileTypeError;
    }
    if (!usableInfo(info)) {
        // No source owns the handle yet, so it is closed by hand.
        sf_close(file);
        return kAudioFileUnsupportedDataFormatError;
    }
    out = std::make_unique<SndfileSource>(file, info);
    return noErr;
}

// Works as openFile does, but reads through the callbacks over a descriptor the caller keeps. The
// bytes in head are looked at only when libsndfile refuses the data, to choose between "damaged"
// and "not audio".
OSStatus openDescriptor(int fd, SInt64 bytes, const unsigned char* head,
                        std::unique_ptr<PcmSource>& out) {
    auto reader = std::make_unique<DescriptorReader>(DescriptorReader{fd, bytes});
    SF_VIRTUAL_IO io{descriptorLength, descriptorSeek, descriptorRead, descriptorWrite,
                     descriptorTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, reader.get());
    if (!file)
        return knownAudioMagic(head) ? kAudioFileInvalidFileError
                                     : kAudioFileUnsupportedFileTypeError;
    if (!usableInfo(info)) {
        sf_close(file);
        return kAudioFileUnsupportedDataFormatError;
    }
    // Moving the unique_ptr hands over ownership but leaves the reader at the same address, so the
    // pointer given to libsndfile stays valid.
    out = std::make_unique<SndfileSource>(file, info, std::move(reader));
    return noErr;
}

// The fastest of libsamplerate's band-limited converters: it keeps 80% of the band (to 8.8 kHz
// of a 22050 Hz tone) with 97 dB of signal to noise, a third of the time of the next better.
bool resampleMono(const std::vector<float>& in, double ratio, std::vector<float>& out) {
    if (in.empty() || !src_is_valid_ratio(ratio))
        return false;
    // ratio is output rate over input rate. The 16 extra frames leave room for rounding: 1000
    // samples at 0.5 get space for 516, and the vector is cut to the number really produced
    // afterwards.
    out.assign(std::size_t(double(in.size()) * ratio) + 16, 0.0f);
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = long(in.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = ratio;
    // Converts the whole signal in one call, as one channel, so no converter state is carried from
    // one call to the next.
    if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0)
        return false;
    out.resize(std::size_t(data.output_frames_gen));
    return true;
}

// Writes frames in the one sample type chosen at creation. The sink owns the handle; after close()
// it is null, and neither seek() nor write() may be called.
class WaveSink final : public PcmSink {
  public:
    WaveSink(SNDFILE* file, PcmSample sample) : file_(file), sample_(sample) {}
    // Closes a sink that was dropped without close(); the result of closing is lost then, so a
    // caller who must know that the file is complete calls close() itself.
    ~WaveSink() override {
        if (file_)
            sf_close(file_);
    }

    bool seek(SInt64 frame) override { return sf_seek(file_, frame, SEEK_SET | SFM_WRITE) >= 0; }

    // count is in frames, not samples, and frames must point to data of the type given to
    // createWave, because the cast checks nothing. Returns the frames written, which may be fewer
    // than count.
    SInt64 write(const void* frames, SInt64 count) override {
        switch (sample_) {
        case PcmSample::Int16:
            return sf_writef_short(file_, static_cast<const short*>(frames), count);
        case PcmSample::Int32:
            return sf_writef_int(file_, static_cast<const int*>(frames), count);
        case PcmSample::Float32:
            return sf_writef_float(file_, static_cast<const float*>(frames), count);
        }
        return 0;
    }

    // The handle is cleared as it is closed, so the destructor does not close it a second time.
    bool close() override { return sf_close(std::exchange(file_, nullptr)) == 0; }

  private:
    SNDFILE* file_;
    PcmSample sample_;
};

OSStatus createWave(const std::string& path, Float64 sampleRate, UInt32 channels, PcmSample sample,
                    std::unique_ptr<PcmSink>& out) {
    SF_INFO info{};
    // SF_INFO holds whole rates, so a fraction is dropped: 44100.5 becomes 44100.
    info.samplerate = int(sampleRate);
    info.channels = int(channels);
    info.format = SF_FORMAT_WAV | (sample == PcmSample::Float32 ? SF_FORMAT_FLOAT
                                   : sample == PcmSample::Int32 ? SF_FORMAT_PCM_32
                                                                : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        QLOG_ERROR("can't create audio file %s: %s", path.c_str(), sf_strerror(nullptr));
        // Whatever the cause, the caller gets this one code; libsndfile's own reason goes to the
        // log.
        return kAudioFilePermissionsError;
    }
    out = std::make_unique<WaveSink>(file, sample);
    return noErr;
}

/// QUILLORAS_AUDIO=pulse: the sound server only; =portaudio: PortAudio only; unset: the sound
/// server when one answers, else PortAudio.
std::shared_ptr<AudioDeviceBackend> chooseBackend() {
    const char* choice = std::getenv("QUILLORAS_AUDIO");
    if (choice && std::strcmp(choice, "portaudio") == 0)
        return std::make_shared<PortAudioBackend>();
    auto server = PulseAudioBackend::create();
    // Returned without trying the connection, so asking for pulse never falls back to PortAudio.
    if (choice && std::strcmp(choice, "pulse") == 0)
        return server;
    if (choice && *choice)
        QLOG_ERROR("QUILLORAS_AUDIO=%s is neither pulse nor portaudio; ignored", choice);
    // The probe itself makes the connection, and the same object is returned, so the stream opened
    // next can use it.
    if (server->connected())
        return server;
    return std::make_shared<PortAudioBackend>();
}

// A caller that names a backend gets it whatever the environment says; QUILLORAS_AUDIO counts only
// for Default.
std::shared_ptr<AudioDeviceBackend> devices(AudioDeviceChoice choice) {
    switch (choice) {
    case AudioDeviceChoice::PortAudio:
        return std::make_shared<PortAudioBackend>();
    case AudioDeviceChoice::SoundServer:
        return PulseAudioBackend::create();
    case AudioDeviceChoice::Default:
        break;
    }
    return chooseBackend();
}

} // namespace

// C linkage and default visibility export the function under its plain name.
extern "C" __attribute__((visibility("default"))) const AudioSoundPlugin*
quilloras_audio_sound_plugin_v1() {
    // The entries are positional, so their order must match the fields of AudioSoundPlugin. Being
    // static, the table stays valid after the call returns.
    static const AudioSoundPlugin plugin{devices, openFile, createWave, openDescriptor,
                                         resampleMono};
    return &plugin;
}
