#include "AudioFile.h"

#include "Log.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr Float64 kMidiSampleRate = 44100.0;
constexpr UInt32 kMaxChannels = 32;
// The player reports the song done once its notes have died away; reverb rings a little longer.
constexpr SInt64 kMidiTailFrames = SInt64(kMidiSampleRate / 4);
// A preview is one reply of the server, and no reply is larger (the HTTP client's limit).
constexpr std::uintmax_t kMaxAudioFileBytes = std::uintmax_t(256) << 20;
// A MIDI file is small; anything far larger is not one worth rendering.
constexpr std::uintmax_t kMaxMidiBytes = 16u << 20;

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

// --- libsndfile ---------------------------------------------------------------------------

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

class SndfileSource final : public PcmSource {
  public:
    explicit SndfileSource(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
    ~SndfileSource() override { sf_close(file_); }

    Float64 sampleRate() const override { return info_.samplerate; }
    UInt32 channels() const override { return UInt32(info_.channels); }
    AudioFileTypeID fileType() const override { return typeOfSndfileFormat(info_.format); }
    SInt64 frameCount() const override { return info_.frames; }

    bool seek(SInt64 frame) override {
        if (frame == position_)
            return true;
        if (!info_.seekable || sf_seek(file_, frame, SEEK_SET) < 0)
            return false;
        position_ = frame;
        return true;
    }

    SInt64 read(float* out, SInt64 frames) override {
        const sf_count_t n = sf_readf_float(file_, out, frames);
        if (n < 0)
            return -1;
        position_ += n;
        if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR && n == 0)
            return -1;
        return n;
    }

  private:
    SNDFILE* file_;
    SF_INFO info_;
    SInt64 position_ = 0;
};

// --- FluidSynth ---------------------------------------------------------------------------

void quietFluidLog(int level, const char* message, void*) {
    if (level <= FLUID_ERR)
        QLOG_ERROR("fluidsynth: %s", message);
}

void installFluidLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, quietFluidLog, nullptr);
    });
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

/// Checks the parts of a standard MIDI file the renderer trusts: the header chunk and the
/// chunks after it, each lying inside the file, with as many track chunks as announced.
/// Returns the offset of the header (0, or inside a RIFF RMID wrapper), or -1.
long validMidiHeader(const std::vector<unsigned char>& bytes) {
    long start = 0;
    if (bytes.size() >= 20 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "RMID", 4) == 0) {
        // RIFF MIDI: the standard file is the payload of the "data" chunk.
        std::size_t at = 12;
        start = -1;
        while (at + 8 <= bytes.size()) {
            const std::uint32_t size =
                std::uint32_t(bytes[at + 4]) | (std::uint32_t(bytes[at + 5]) << 8) |
                (std::uint32_t(bytes[at + 6]) << 16) | (std::uint32_t(bytes[at + 7]) << 24);
            if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
                start = long(at + 8);
                break;
            }
            at += 8 + std::size_t(size) + (size & 1);
        }
        if (start < 0)
            return -1;
    }
    const std::size_t base = std::size_t(start);
    if (bytes.size() < base + 14 || std::memcmp(bytes.data() + base, "MThd", 4) != 0)
        return -1;
    const std::uint32_t headerLength = be32(bytes.data() + base + 4);
    if (headerLength < 6 || headerLength > bytes.size() - base - 8)
        return -1;
    const unsigned format = (unsigned(bytes[base + 8]) << 8) | bytes[base + 9];
    const unsigned tracks = (unsigned(bytes[base + 10]) << 8) | bytes[base + 11];
    const unsigned division = (unsigned(bytes[base + 12]) << 8) | bytes[base + 13];
    if (format > 2 || tracks == 0 || division == 0)
        return -1;
    std::size_t at = base + 8 + headerLength;
    unsigned found = 0;
    while (found < tracks) {
        if (at + 8 > bytes.size())
            return -1;
        const std::uint32_t length = be32(bytes.data() + at + 4);
        if (length > bytes.size() - at - 8)
            return -1;
        if (std::memcmp(bytes.data() + at, "MTrk", 4) == 0)
            ++found;
        at += 8 + length;
    }
    return start;
}

/// A synthesizer with the sound font loaded. Loading the font is most of the cost of opening
/// a MIDI file, so one synthesizer is kept back for the next file once a file is closed.
struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    Synth() = default;
    Synth(Synth&& o) noexcept
        : settings(std::exchange(o.settings, nullptr)), synth(std::exchange(o.synth, nullptr)) {}
    Synth& operator=(Synth&& o) noexcept {
        std::swap(settings, o.settings);
        std::swap(synth, o.synth);
        return *this;
    }
    ~Synth() {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    static std::mutex& poolMutex() {
        static std::mutex m;
        return m;
    }
    static Synth& spare() {
        // Never destroyed: FluidSynth may already be torn down when statics go at exit.
        static auto* s = new Synth;
        return *s;
    }

    static Synth take(OSStatus& status) {
        {
            std::lock_guard lock(poolMutex());
            if (spare().synth) {
                Synth s = std::move(spare());
                status = noErr;
                return s;
            }
        }
        Synth s;
        s.settings = new_fluid_settings();
        if (!s.settings) {
            status = kAudio_MemFullError;
            return Synth{};
        }
        fluid_settings_setnum(s.settings, "synth.sample-rate", kMidiSampleRate);
        fluid_settings_setstr(s.settings, "player.timing-source", "sample");
        fluid_settings_setint(s.settings, "synth.lock-memory", 0);
        fluid_settings_setint(s.settings, "synth.threadsafe-api", 0);
        s.synth = new_fluid_synth(s.settings);
        if (!s.synth) {
            status = kAudio_MemFullError;
            return Synth{};
        }
        if (fluid_synth_sfload(s.synth, kSoundFont, 1) == FLUID_FAILED) {
            QLOG_ERROR("can't load the MIDI sound font %s", kSoundFont);
            status = kAudioFileUnsupportedFileTypeError;
            return Synth{};
        }
        status = noErr;
        return s;
    }

    static void giveBack(Synth s) {
        if (!s.synth)
            return;
        fluid_synth_system_reset(s.synth);
        std::lock_guard lock(poolMutex());
        if (!spare().synth)
            spare() = std::move(s);
    }
};

/// Renders a MIDI file to stereo float frames at 44100 Hz as it is read. Seeking forward
/// renders and drops; seeking back starts the song again.
class MidiSource final : public PcmSource {
  public:
    static std::unique_ptr<MidiSource> create(std::vector<unsigned char> bytes, long offset,
                                              OSStatus& status) {
        installFluidLogging();
        auto source = std::unique_ptr<MidiSource>(new MidiSource(std::move(bytes), offset));
        source->synth_ = Synth::take(status);
        if (!source->synth_.synth)
            return nullptr;
        if (!source->restart()) {
            status = kAudioFileInvalidFileError;
            return nullptr;
        }
        status = noErr;
        return source;
    }

    ~MidiSource() override {
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
        }
        Synth::giveBack(std::move(synth_));
    }

    Float64 sampleRate() const override { return kMidiSampleRate; }
    UInt32 channels() const override { return 2; }
    AudioFileTypeID fileType() const override { return kAudioFileMIDIType; }
    SInt64 frameCount() const override { return endFrame_; }

    bool seek(SInt64 frame) override {
        if (frame < position_ && !restart())
            return false;
        float sink[2 * 1024];
        while (position_ < frame) {
            const SInt64 n = read(sink, std::min<SInt64>(1024, frame - position_));
            if (n <= 0)
                break;
        }
        return true;
    }

    SInt64 read(float* out, SInt64 frames) override {
        SInt64 done = 0;
        while (done < frames) {
            if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) {
                if (tailLeft_ == 0) {
                    endFrame_ = position_;
                    break;
                }
            }
            SInt64 n = std::min<SInt64>(frames - done, 4096);
            if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) {
                n = std::min(n, tailLeft_);
                tailLeft_ -= n;
            }
            float* at = out + 2 * done;
            if (fluid_synth_write_float(synth_.synth, int(n), at, 0, 2, at, 1, 2) != FLUID_OK)
                return done > 0 ? done : -1;
            done += n;
            position_ += n;
        }
        return done;
    }

  private:
    MidiSource(std::vector<unsigned char> bytes, long offset)
        : bytes_(std::move(bytes)), offset_(offset) {}

    bool restart() {
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
            player_ = nullptr;
        }
        fluid_synth_system_reset(synth_.synth);
        player_ = new_fluid_player(synth_.synth);
        if (!player_)
            return false;
        if (fluid_player_add_mem(player_, bytes_.data() + offset_,
                                 bytes_.size() - std::size_t(offset_)) != FLUID_OK ||
            fluid_player_play(player_) != FLUID_OK)
            return false;
        position_ = 0;
        tailLeft_ = kMidiTailFrames;
        return true;
    }

    std::vector<unsigned char> bytes_;
    long offset_;
    Synth synth_;
    fluid_player_t* player_ = nullptr;
    SInt64 position_ = 0;
    SInt64 tailLeft_ = kMidiTailFrames;
    SInt64 endFrame_ = -1;
};

// --- opening ------------------------------------------------------------------------------

OSStatus openSource(const std::string& path, std::unique_ptr<PcmSource>& out) {
    std::error_code ec;
    // Tone previews and recordings are regular files the app wrote itself: a symbolic link
    // (to a device, to someone's file) is not followed, and a FIFO is never waited on.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::regular)
        return kAudioFileFileNotFoundError;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return kAudioFileFileNotFoundError;
    if (size == 0 || size > kMaxAudioFileBytes)
        return kAudioFileInvalidFileError;

    unsigned char head[12] = {};
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return kAudioFilePermissionsError;
        in.read(reinterpret_cast<char*>(head), sizeof head);
    }
    const bool looksMidi =
        std::memcmp(head, "MThd", 4) == 0 ||
        (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0);
    if (looksMidi) {
        if (size > kMaxMidiBytes)
            return kAudioFileInvalidFileError;
        std::vector<unsigned char> bytes(size);
        std::ifstream in(path, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
            return kAudioFileInvalidFileError;
        const long offset = validMidiHeader(bytes);
        if (offset < 0)
            return kAudioFileInvalidFileError;
        OSStatus status;
        auto midi = MidiSource::create(std::move(bytes), offset, status);
        if (!midi)
            return status;
        out = std::move(midi);
        return noErr;
    }

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        QLOG_ERROR("can't read audio file %s: %s", path.c_str(), sf_strerror(nullptr));
        // The reader's own error depends on the name it was given; what the bytes start with
        // tells a damaged audio file from something that is no audio at all.
        const bool knownMagic =
            std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "FORM", 4) == 0 ||
            std::memcmp(head, "fLaC", 4) == 0 || std::memcmp(head, "OggS", 4) == 0 ||
            std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
        return knownMagic ? kAudioFileInvalidFileError : kAudioFileUnsupportedFileTypeError;
    }
    if (info.channels <= 0 || UInt32(info.channels) > kMaxChannels || info.samplerate <= 0 ||
        info.samplerate > 768000 || info.frames < 0) {
        sf_close(file);
        return kAudioFileUnsupportedDataFormatError;
    }
    out = std::make_unique<SndfileSource>(file, info);
    return noErr;
}

} // namespace

struct OpaqueAudioFileID {
    bool writing = false;
    AudioStreamBasicDescription format{};
    AudioFileTypeID type = 0;
    // Reading.
    std::unique_ptr<PcmSource> source;
    // Writing.
    SNDFILE* sink = nullptr;
    SInt64 framesWritten = 0;
    enum class Sample { Int16, Int32, Float32 } sample = Sample::Int16;
};

OSStatus AudioFileOpenURL(CFURLRef inFileRef, SInt32 inPermissions, AudioFileTypeID,
                          AudioFileID* outAudioFile) {
    if (!inFileRef || !outAudioFile)
        return kAudio_ParamError;
    if (inPermissions != kAudioFileReadPermission)
        return kAudioFilePermissionsError;
    const std::optional<std::string> path = CFURLCopyFileSystemPath(inFileRef);
    if (!path)
        return kAudio_ParamError;
    std::unique_ptr<PcmSource> source;
    if (const OSStatus err = openSource(*path, source); err != noErr)
        return err;
    auto file = std::make_unique<OpaqueAudioFileID>();
    const UInt32 channels = source->channels();
    file->format = AudioStreamBasicDescription{source->sampleRate(),
                                               kAudioFormatLinearPCM,
                                               kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
                                               4 * channels,
                                               1,
                                               4 * channels,
                                               channels,
                                               32,
                                               0};
    file->type = source->fileType();
    file->source = std::move(source);
    *outAudioFile = file.release();
    return noErr;
}

OSStatus AudioFileCreateWithURL(CFURLRef inFileRef, AudioFileTypeID inFileType,
                                const AudioStreamBasicDescription* inFormat, UInt32 inFlags,
                                AudioFileID* outAudioFile) {
    if (!inFileRef || !inFormat || !outAudioFile)
        return kAudio_ParamError;
    if (inFileType != kAudioFileWAVEType)
        return kAudioFileUnsupportedFileTypeError;
    const AudioStreamBasicDescription& f = *inFormat;
    if (f.mFormatID != kAudioFormatLinearPCM || f.mChannelsPerFrame == 0 ||
        f.mChannelsPerFrame > kMaxChannels || !(f.mSampleRate >= 1 && f.mSampleRate <= 768000) ||
        f.mFramesPerPacket != 1 || (f.mFormatFlags & kAudioFormatFlagIsBigEndian) ||
        (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ||
        f.mBytesPerFrame != f.mBitsPerChannel / 8 * f.mChannelsPerFrame ||
        f.mBytesPerPacket != f.mBytesPerFrame)
        return kAudioFileUnsupportedDataFormatError;
    auto file = std::make_unique<OpaqueAudioFileID>();
    int subtype;
    if ((f.mFormatFlags & kAudioFormatFlagIsFloat) && f.mBitsPerChannel == 32) {
        subtype = SF_FORMAT_FLOAT;
        file->sample = OpaqueAudioFileID::Sample::Float32;
    } else if ((f.mFormatFlags & kAudioFormatFlagIsSignedInteger) && f.mBitsPerChannel == 16) {
        subtype = SF_FORMAT_PCM_16;
        file->sample = OpaqueAudioFileID::Sample::Int16;
    } else if ((f.mFormatFlags & kAudioFormatFlagIsSignedInteger) && f.mBitsPerChannel == 32) {
        subtype = SF_FORMAT_PCM_32;
        file->sample = OpaqueAudioFileID::Sample::Int32;
    } else {
        return kAudioFileUnsupportedDataFormatError;
    }
    const std::optional<std::string> path = CFURLCopyFileSystemPath(inFileRef);
    if (!path)
        return kAudio_ParamError;
    std::error_code ec;
    if (std::filesystem::exists(*path, ec) && !(inFlags & kAudioFileFlags_EraseFile))
        return kAudioFilePermissionsError;
    SF_INFO info{};
    info.samplerate = int(f.mSampleRate);
    info.channels = int(f.mChannelsPerFrame);
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* sink = sf_open(path->c_str(), SFM_WRITE, &info);
    if (!sink) {
        QLOG_ERROR("can't create audio file %s: %s", path->c_str(), sf_strerror(nullptr));
        return kAudioFilePermissionsError;
    }
    file->writing = true;
    file->sink = sink;
    file->format = f;
    file->type = kAudioFileWAVEType;
    *outAudioFile = file.release();
    return noErr;
}

OSStatus AudioFileClose(AudioFileID inAudioFile) {
    if (!inAudioFile)
        return kAudio_ParamError;
    OSStatus status = noErr;
    if (inAudioFile->sink && sf_close(inAudioFile->sink) != 0)
        status = kAudioFileUnspecifiedError;
    delete inAudioFile;
    return status;
}

OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                                  UInt32* outDataSize, UInt32* isWritable) {
    if (!inAudioFile)
        return kAudio_ParamError;
    UInt32 size;
    switch (inPropertyID) {
    case kAudioFilePropertyDataFormat:
        size = sizeof(AudioStreamBasicDescription);
        break;
    case kAudioFilePropertyPacketSizeUpperBound:
    case kAudioFilePropertyFileFormat:
        size = sizeof(UInt32);
        break;
    case kAudioFilePropertyAudioDataPacketCount:
        size = sizeof(SInt64);
        break;
    case kAudioFilePropertyMagicCookieData:
    case kAudioFilePropertyChannelLayout:
        // Linear PCM needs no cookie, and no file here carries a layout.
        size = 0;
        break;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
    if (outDataSize)
        *outDataSize = size;
    if (isWritable)
        *isWritable = 0;
    return noErr;
}

OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32* ioDataSize, void* outPropertyData) {
    if (!inAudioFile || !ioDataSize || !outPropertyData)
        return kAudio_ParamError;
    auto put = [&](const void* data, UInt32 size) -> OSStatus {
        if (*ioDataSize < size)
            return kAudioFileBadPropertySizeError;
        std::memcpy(outPropertyData, data, size);
        *ioDataSize = size;
        return noErr;
    };
    switch (inPropertyID) {
    case kAudioFilePropertyDataFormat:
        return put(&inAudioFile->format, sizeof inAudioFile->format);
    case kAudioFilePropertyPacketSizeUpperBound: {
        const UInt32 v = inAudioFile->format.mBytesPerPacket;
        return put(&v, sizeof v);
    }
    case kAudioFilePropertyFileFormat:
        return put(&inAudioFile->type, sizeof inAudioFile->type);
    case kAudioFilePropertyAudioDataPacketCount: {
        const SInt64 v =
            inAudioFile->writing ? inAudioFile->framesWritten : inAudioFile->source->frameCount();
        return put(&v, sizeof v);
    }
    case kAudioFilePropertyMagicCookieData:
    case kAudioFilePropertyChannelLayout:
        *ioDataSize = 0;
        return noErr;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
}

OSStatus AudioFileSetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID, UInt32,
                              const void*) {
    if (!inAudioFile)
        return kAudio_ParamError;
    switch (inPropertyID) {
    case kAudioFilePropertyDataFormat:
    case kAudioFilePropertyPacketSizeUpperBound:
    case kAudioFilePropertyFileFormat:
    case kAudioFilePropertyAudioDataPacketCount:
    case kAudioFilePropertyMagicCookieData:
    case kAudioFilePropertyChannelLayout:
        return kAudioFileOperationNotSupportedError;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
}

OSStatus AudioFileReadPackets(AudioFileID inAudioFile, Boolean, UInt32* outNumBytes,
                              AudioStreamPacketDescription*, SInt64 inStartingPacket,
                              UInt32* ioNumPackets, void* outBuffer) {
    if (!inAudioFile || !ioNumPackets || !outNumBytes || (!outBuffer && *ioNumPackets > 0))
        return kAudio_ParamError;
    const UInt32 wanted = *ioNumPackets;
    *ioNumPackets = 0;
    *outNumBytes = 0;
    if (inAudioFile->writing)
        return kAudioFilePermissionsError;
    if (inStartingPacket < 0)
        return kAudioFileInvalidPacketOffsetError;
    PcmSource& source = *inAudioFile->source;
    const SInt64 known = source.frameCount();
    if (known >= 0 && inStartingPacket >= known)
        return noErr;
    if (wanted == 0)
        return noErr;
    if (!source.seek(inStartingPacket))
        return kAudioFileInvalidPacketOffsetError;
    const SInt64 n = source.read(static_cast<float*>(outBuffer), wanted);
    if (n < 0)
        return kAudioFileInvalidFileError;
    *ioNumPackets = UInt32(n);
    *outNumBytes = UInt32(n) * inAudioFile->format.mBytesPerPacket;
    return noErr;
}

OSStatus AudioFileWritePackets(AudioFileID inAudioFile, Boolean, UInt32 inNumBytes,
                               const AudioStreamPacketDescription*, SInt64 inStartingPacket,
                               UInt32* ioNumPackets, const void* inBuffer) {
    if (!inAudioFile || !ioNumPackets || (!inBuffer && *ioNumPackets > 0))
        return kAudio_ParamError;
    const UInt32 packets = *ioNumPackets;
    *ioNumPackets = 0;
    if (!inAudioFile->writing)
        return kAudioFilePermissionsError;
    if (inStartingPacket < 0)
        return kAudioFileInvalidPacketOffsetError;
    if (UInt64(packets) * inAudioFile->format.mBytesPerPacket > inNumBytes)
        return kAudio_ParamError;
    if (packets == 0)
        return noErr;
    if (inStartingPacket != inAudioFile->framesWritten) {
        if (sf_seek(inAudioFile->sink, inStartingPacket, SEEK_SET | SFM_WRITE) < 0)
            return kAudioFileInvalidPacketOffsetError;
    }
    sf_count_t written = 0;
    switch (inAudioFile->sample) {
    case OpaqueAudioFileID::Sample::Int16:
        written = sf_writef_short(inAudioFile->sink, static_cast<const short*>(inBuffer), packets);
        break;
    case OpaqueAudioFileID::Sample::Int32:
        written = sf_writef_int(inAudioFile->sink, static_cast<const int*>(inBuffer), packets);
        break;
    case OpaqueAudioFileID::Sample::Float32:
        written = sf_writef_float(inAudioFile->sink, static_cast<const float*>(inBuffer), packets);
        break;
    }
    if (written > 0)
        inAudioFile->framesWritten =
            std::max<SInt64>(inAudioFile->framesWritten, inStartingPacket + written);
    *ioNumPackets = UInt32(std::max<sf_count_t>(written, 0));
    return written == sf_count_t(packets) ? noErr : kAudioFileUnspecifiedError;
}
