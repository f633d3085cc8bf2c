// The MIDI plugin: FluidSynth with the General MIDI sound font, rendering MIDI tones.
#include "AudioFile.h"
#include "AudioPlugin.h"

#include "Log.h"
#include "OpenMpInPlace.h"

#include <fluidsynth.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr Float64 kMidiSampleRate = 44100.0;
// The player reports the song done once its notes have died away; reverb rings a little longer.
constexpr SInt64 kMidiTailFrames = SInt64(kMidiSampleRate / 4);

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
        // The effects' one-thread OpenMP region runs on this thread without a team (and the
        // allocation libgomp makes for one).
        OpenMpInPlace::Scope inPlace;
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

OSStatus openMidi(std::vector<unsigned char> bytes, long offset, std::unique_ptr<PcmSource>& out) {
    OSStatus status;
    auto midi = MidiSource::create(std::move(bytes), offset, status);
    if (!midi)
        return status;
    out = std::move(midi);
    return noErr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const AudioMidiPlugin*
quilloras_audio_midi_plugin_v1() {
    static const AudioMidiPlugin plugin{openMidi};
    return &plugin;
}
