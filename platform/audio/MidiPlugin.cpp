// The MIDI plugin: FluidSynth with the General MIDI sound font, rendering MIDI tones.
#include "AudioFile.h"
#include "AudioPlugin.h"

#include "Log.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Used both to set up the synthesizer and as the rate reported to readers; the two must agree or
// the song plays at the wrong speed and pitch. It also makes the tail below 11025 frames, a
// quarter of a second.
constexpr Float64 kMidiSampleRate = 44100.0;
// The player reports the song done once its notes have died away; reverb rings a little longer.
constexpr SInt64 kMidiTailFrames = SInt64(kMidiSampleRate / 4);

// FluidSynth's levels grow as severity falls, so this passes panics and errors on and drops
// warnings, information and debug messages.
void quietFluidLog(int level, const char* message, void*) {
    if (level <= FLUID_ERR)
        QLOG_ERROR("fluidsynth: %s", message);
}

void installFluidLogging() {
    // FluidSynth's log functions are set for the whole process, so once is enough however many
    // files are opened.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, quietFluidLog, nullptr);
    });
}

class MidiSource;

/// How long a synthesiser outlives the last MIDI tone played on it: QUILLORAS_MIDI_IDLE_MS, in
/// milliseconds, 30 seconds when unset or not a number, a day at most and never under a second: a
/// file being played is read every tenth of a second or so, and must not lose its synthesiser
/// between two reads.
std::chrono::milliseconds idleDelay() {
    constexpr std::chrono::milliseconds kDefault{30000};
    constexpr std::chrono::milliseconds kLeast{1000};
    const char* value = std::getenv("QUILLORAS_MIDI_IDLE_MS");
    if (!value || !*value)
        return kDefault;
    char* end = nullptr;
    const long long ms = std::strtoll(value, &end, 10);
    if (*end || ms < 0)
        return kDefault;
    // A day at most, so that the deadlines stay within the clock's range.
    constexpr std::chrono::milliseconds kMost{86'400'000};
    return std::clamp(std::chrono::milliseconds(ms), kLeast, kMost);
}

/// A synthesizer with the sound font loaded: 5.5 MiB of voices and effects, and the samples it
/// has read from the font (up to 13.5 MiB).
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
    ~Synth();

    /// A synthesiser: the one kept back if there is one, else a new one.
    static Synth take(OSStatus& status);
    /// Keeps the synthesiser back for the next file, for the idle delay.
    static void giveBack(Synth s);
};

/// The synthesisers of the process. Loading the font is most of the cost of opening a MIDI file,
/// so one synthesiser is kept back for the next file once a file is closed. But its memory is
/// the largest part of the app's, so a keeper thread, running while any synthesiser lives, gives
/// up the one kept back and takes away those of open files no longer read, once no MIDI tone has
/// played on them for the idle delay; an open file whose synthesiser went takes another at its
/// next read and carries on where it was.
struct SynthPool {
    std::mutex mutex;
    std::condition_variable changed;  // the keeper's wake-up
    std::condition_variable released; // the count of synthesisers went down
    Synth spare;
    std::chrono::steady_clock::time_point spareSince;
    std::set<MidiSource*> sources;
    std::size_t live = 0; // synthesisers with the font loaded
    bool keeperRunning = false;

    static SynthPool& get() {
        // Never destroyed: the keeper thread may outlive the statics at exit, and FluidSynth
        // may already be torn down by then.
        static auto* pool = new SynthPool;
        return *pool;
    }

    /// With the mutex held: a synthesiser came to be; the keeper runs from now on.
    void added();
    void keep();
};

// With the pool's mutex held: gives up the source's synthesiser if it has not been read for
// the delay (and is not being read now); returns it, and the time until it would be idle.
Synth reclaimIfIdle(MidiSource& source, std::chrono::steady_clock::time_point now,
                    std::chrono::milliseconds delay, std::chrono::steady_clock::duration& left);

Synth::~Synth() {
    if (synth) {
        delete_fluid_synth(synth);
        SynthPool& pool = SynthPool::get();
        {
            std::lock_guard lock(pool.mutex);
            --pool.live;
        }
        pool.released.notify_all();
    }
    if (settings)
        delete_fluid_settings(settings);
}

Synth Synth::take(OSStatus& status) {
    SynthPool& pool = SynthPool::get();
    {
        std::lock_guard lock(pool.mutex);
        if (pool.spare.synth) {
            status = noErr;
            return std::move(pool.spare);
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
    // Only the samples of the instruments a song selects are read from the font, when it
    // selects them (on the rendering thread): some 6 of the font's 13.5 MiB stay on disk for a
    // song of a few instruments.
    fluid_settings_setint(s.settings, "synth.dynamic-sample-loading", 1);
    s.synth = new_fluid_synth(s.settings);
    if (!s.synth) {
        status = kAudio_MemFullError;
        return Synth{};
    }
    {
        std::lock_guard lock(pool.mutex);
        pool.added();
    }
    if (fluid_synth_sfload(s.synth, kSoundFont, 1) == FLUID_FAILED) {
        QLOG_ERROR("can't load the MIDI sound font %s", kSoundFont);
        status = kAudioFileUnsupportedFileTypeError;
        return Synth{};
    }
    status = noErr;
    return s;
}

void Synth::giveBack(Synth s) {
    if (!s.synth)
        return;
    fluid_synth_system_reset(s.synth);
    SynthPool& pool = SynthPool::get();
    Synth extra; // goes after the lock, which its destructor takes
    std::lock_guard lock(pool.mutex);
    if (pool.spare.synth) {
        extra = std::move(s);
        return;
    }
    pool.spare = std::move(s);
    pool.spareSince = std::chrono::steady_clock::now();
    pool.changed.notify_all();
}

void SynthPool::added() {
    ++live;
    if (keeperRunning)
        return;
    keeperRunning = true;
    std::thread keeper([this] { keep(); });
    pthread_setname_np(keeper.native_handle(), "quilloras-midikeep");
    keeper.detach();
}

void SynthPool::keep() {
    std::unique_lock lock(mutex);
    while (live > 0) {
        const auto delay = idleDelay();
        const auto now = std::chrono::steady_clock::now();
        std::vector<Synth> gone;
        std::chrono::steady_clock::duration wait = delay;
        if (spare.synth) {
            const auto left = spareSince + delay - now;
            if (left <= std::chrono::steady_clock::duration::zero())
                gone.push_back(std::move(spare));
            else
                wait = std::min(wait, left);
        }
        for (MidiSource* source : sources) {
            std::chrono::steady_clock::duration left = delay;
            Synth s = reclaimIfIdle(*source, now, delay, left);
            if (s.synth)
                gone.push_back(std::move(s));
            else
                wait = std::min(wait, left);
        }
        if (!gone.empty()) {
            lock.unlock();
            gone.clear();
            // What FluidSynth freed goes back to the system, not only to the heap.
            malloc_trim(0);
            lock.lock();
            continue;
        }
        if (live == 0)
            break;
        // Woken early when a synthesiser is given back; a file read meanwhile is seen at the
        // next wake-up.
        changed.wait_for(lock, std::max(wait, std::chrono::steady_clock::duration(
                                                  std::chrono::milliseconds(1))));
    }
    keeperRunning = false;
}

/// Renders a MIDI file to stereo float frames at 44100 Hz. The song is parsed, its events sent
/// to the synthesiser and its samples rendered on a rendering thread of its own, started with
/// the song, which keeps up to a second rendered ahead of the reader in a ring: a file whose
/// events cost the synthesiser more than real time (thousands of notes at once) holds up that
/// thread, never the one that reads (the UI thread, where the player's buffers are filled), and
/// whatever the synthesiser allocates it allocates there. A read only copies from the ring; it
/// waits for the renderer a moment at most, and when the renderer is behind it is given silence
/// for the rest, as a sound card would, and does not wait again until the renderer has caught
/// up. Seeking forward drops what the ring holds of the way and has the renderer render and
/// drop the rest; seeking back starts the song again.
class MidiSource final : public PcmSource {
  public:
    static std::unique_ptr<MidiSource> create(std::vector<unsigned char> bytes, long offset,
                                              OSStatus& status) {
        installFluidLogging();
        auto source = std::unique_ptr<MidiSource>(new MidiSource(std::move(bytes), offset));
        std::lock_guard use(source->use_);
        status = source->start();
        if (status != noErr)
            return nullptr;
        SynthPool& pool = SynthPool::get();
        std::lock_guard lock(pool.mutex);
        pool.sources.insert(source.get());
        return source;
    }

    ~MidiSource() override {
        {
            SynthPool& pool = SynthPool::get();
            std::lock_guard lock(pool.mutex);
            pool.sources.erase(this);
        }
        Synth::giveBack(suspend());
    }

    Float64 sampleRate() const override { return kMidiSampleRate; }
    UInt32 channels() const override { return 2; }
    AudioFileTypeID fileType() const override { return kAudioFileMIDIType; }
    // Reports -1 until reading has once reached the end, since the length is found only by
    // rendering.
    SInt64 frameCount() const override { return endFrame_; }

    bool seek(SInt64 frame) override {
        std::lock_guard use(use_);
        if (!resume())
            return false;
        return seekFrom(frame);
    }

    SInt64 read(float* out, SInt64 frames) override {
        std::lock_guard use(use_);
        if (!resume())
            return -1;
        return readFrom(out, frames);
    }

    /// Waits until frames frames past the position are rendered (or the song has ended), taking
    /// up a synthesiser again first if the source gave its own up.
    bool awaitRendered(SInt64 frames, std::chrono::milliseconds timeout) {
        std::lock_guard use(use_);
        if (!resume())
            return false;
        std::unique_lock lock(mutex_);
        return dataReady_.wait_for(lock, timeout, [&] {
            return (skip_ == 0 && available_ >= frames) || finished_ || failed_;
        });
    }

    /// With the pool's mutex held (see reclaimIfIdle).
    Synth reclaimIfIdle(std::chrono::steady_clock::time_point now, std::chrono::milliseconds delay,
                        std::chrono::steady_clock::duration& left) {
        std::unique_lock use(use_, std::try_to_lock);
        if (!use.owns_lock() || !synth_.synth)
            return Synth{};
        left = lastUse_ + delay - now;
        if (left > std::chrono::steady_clock::duration::zero())
            return Synth{};
        return suspend();
    }

  private:
    /// Takes a synthesiser and starts the song.
    OSStatus start() {
        OSStatus status = noErr;
        synth_ = Synth::take(status);
        if (!synth_.synth)
            return status;
        // Louder than FluidSynth's default gain of 0.2, which leaves the General MIDI font's
        // tones some 18 dB below the WAVE and MP3 tones of the same catalogue.
        fluid_synth_set_gain(synth_.synth, kMidiGain);
        if (!restart())
            return kAudioFileInvalidFileError;
        lastUse_ = std::chrono::steady_clock::now();
        return noErr;
    }

    /// Ends the rendering and gives up the synthesiser; the position stays.
    Synth suspend() {
        stopRendering();
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
            player_ = nullptr;
        }
        return std::move(synth_);
    }

    /// A source whose synthesiser was taken away takes another and renders its way back to
    /// where it was.
    bool resume() {
        lastUse_ = std::chrono::steady_clock::now();
        if (synth_.synth)
            return true;
        const SInt64 at = position_;
        const SInt64 end = endFrame_;
        if (start() != noErr)
            return false;
        const bool back = seekFrom(at);
        endFrame_ = end;
        return back;
    }

    bool seekFrom(SInt64 frame) {
        if (frame < position_ && !restart())
            return false;
        if (frame == position_ || (endFrame_ >= 0 && position_ >= endFrame_))
            return true;
        {
            std::lock_guard lock(mutex_);
            const SInt64 ahead = frame - position_;
            const SInt64 dropped = std::min(ahead, available_);
            head_ = (head_ + 2 * dropped) % kRingSamples;
            available_ -= dropped;
            skip_ += ahead - dropped;
        }
        roomReady_.notify_one();
        position_ = frame;
        return true;
    }

    SInt64 readFrom(float* out, SInt64 frames) {
        if (frames <= 0)
            return 0;
        std::unique_lock lock(mutex_);
        if (!late_)
            dataReady_.wait_for(lock, kReadWait, [&] {
                return (skip_ == 0 && available_ >= frames) || finished_ || failed_;
            });
        const SInt64 n = std::min(available_, frames);
        for (SInt64 i = 0; i < 2 * n; ++i)
            out[i] = ring_[std::size_t((head_ + i) % kRingSamples)];
        head_ = (head_ + 2 * n) % kRingSamples;
        available_ -= n;
        const bool ended = (finished_ || failed_) && available_ == 0;
        const bool failed = failed_;
        const SInt64 streamEnd = streamEnd_;
        lock.unlock();
        roomReady_.notify_one();
        if (n == frames) {
            late_ = false;
            position_ += n;
            return n;
        }
        if (ended) {
            if (n == 0) {
                if (failed)
                    return -1;
                // A seek past the end lands on it.
                endFrame_ = std::min(position_, streamEnd + gap_);
                position_ = endFrame_;
                return 0;
            }
            position_ += n;
            return n;
        }
        // The renderer is behind: what it has not rendered yet is heard as a gap.
        late_ = true;
        std::fill(out + 2 * n, out + 2 * frames, 0.0f);
        gap_ += frames - n;
        position_ += frames;
        return frames;
    }

    static constexpr SInt64 kChunkFrames = 1024;
    // A second rendered ahead, as room in a ring of stereo samples.
    static constexpr SInt64 kRingSamples = 2 * 44100;
    static constexpr auto kReadWait = std::chrono::milliseconds(250);
    static constexpr float kMidiGain = 1.4f;
    // A peak limiter keeps a loud song below full scale; the demo's tones never reach it.
    static constexpr float kLimit = 0.98f;

    MidiSource(std::vector<unsigned char> bytes, long offset)
        : bytes_(std::move(bytes)), offset_(offset), ring_(std::size_t(kRingSamples)) {}

    /// Its events go to the synthesiser until the source is going, then are dropped, so that a
    /// song of many notes at one instant does not hold up the source's end.
    static int forwardEvent(void* data, fluid_midi_event_t* event) {
        auto* self = static_cast<MidiSource*>(data);
        if (self->stopping_.load(std::memory_order_relaxed))
            return FLUID_OK;
        return fluid_synth_handle_midi_event(self->synth_.synth, event);
    }

    /// Starts the song again from its beginning, and its rendering.
    bool restart() {
        stopRendering();
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
            player_ = nullptr;
        }
        fluid_synth_system_reset(synth_.synth);
        player_ = new_fluid_player(synth_.synth);
        if (!player_)
            return false;
        fluid_player_set_playback_callback(player_, forwardEvent, this);
        // The song is parsed by the player when the renderer first asks it for samples.
        if (fluid_player_add_mem(player_, bytes_.data() + offset_,
                                 bytes_.size() - std::size_t(offset_)) != FLUID_OK ||
            fluid_player_play(player_) != FLUID_OK)
            return false;
        position_ = 0;
        gap_ = 0;
        tailLeft_ = kMidiTailFrames;
        limiterGain_ = 1.0f;
        produced_ = 0;
        renderer_ = std::thread([this] { render(); });
        // Named, so that it can be told apart in a process list.
        pthread_setname_np(renderer_.native_handle(), "quilloras-midi");
        return true;
    }

    /// Ends the rendering thread; the next read starts another.
    void stopRendering() {
        if (renderer_.joinable()) {
            stopping_ = true;
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            roomReady_.notify_one();
            renderer_.join();
        }
        stopping_ = false;
        stop_ = false;
        finished_ = failed_ = late_ = false;
        head_ = 0;
        available_ = 0;
        skip_ = 0;
        streamEnd_ = 0;
    }

    /// The rendering thread: fills the ring a chunk at a time, the synthesiser outside the lock.
    /// Frames a seek skips are rendered as any others, in the same chunks (the synthesiser, the
    /// song's end and the limiter carry on from them alike), and dropped.
    void render() {
        std::vector<float> chunk(std::size_t(2 * kChunkFrames));
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                roomReady_.wait(lock, [&] {
                    return stop_ || skip_ > 0 || kRingSamples / 2 - available_ >= kChunkFrames;
                });
                if (stop_)
                    return;
            }
            SInt64 n = kChunkFrames;
            bool end = false;
            bool failed = false;
            if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) {
                n = std::min(n, tailLeft_);
                tailLeft_ -= n;
                end = n == 0;
            }
            if (!end) {
                float* at = chunk.data();
                failed =
                    fluid_synth_write_float(synth_.synth, int(n), at, 0, 2, at, 1, 2) != FLUID_OK;
                if (!failed)
                    limit(at, n);
            }
            {
                std::lock_guard lock(mutex_);
                if (stop_)
                    return;
                if (end) {
                    finished_ = true;
                    streamEnd_ = produced_;
                } else if (failed) {
                    failed_ = true;
                } else {
                    // A seek may have come while the chunk was rendered.
                    const SInt64 skipped = std::min(n, skip_);
                    skip_ -= skipped;
                    const SInt64 tail = (head_ + 2 * available_) % kRingSamples;
                    for (SInt64 i = 2 * skipped; i < 2 * n; ++i)
                        ring_[std::size_t((tail + i - 2 * skipped) % kRingSamples)] =
                            chunk[std::size_t(i)];
                    available_ += n - skipped;
                    produced_ += n;
                }
            }
            dataReady_.notify_one();
            if (end || failed)
                return;
        }
    }

    /// Instant attack, a fifth of a second to let go.
    void limit(float* frames, SInt64 n) {
        static const float release = 1.0f - std::exp(-1.0f / (0.2f * float(kMidiSampleRate)));
        for (SInt64 i = 0; i < n; ++i) {
            float* f = frames + 2 * i;
            const float peak = std::max(std::fabs(f[0]), std::fabs(f[1]));
            if (peak * limiterGain_ > kLimit)
                limiterGain_ = kLimit / peak;
            f[0] *= limiterGain_;
            f[1] *= limiterGain_;
            limiterGain_ += (1.0f - limiterGain_) * release;
        }
    }

    std::vector<unsigned char> bytes_;
    long offset_;
    // Held by a read or seek, and by the keeper taking the synthesiser away.
    std::mutex use_;
    std::chrono::steady_clock::time_point lastUse_;
    Synth synth_;
    fluid_player_t* player_ = nullptr;
    // The reader's side.
    SInt64 position_ = 0;
    SInt64 endFrame_ = -1;
    bool late_ = false;
    SInt64 gap_ = 0; // frames of silence given while the renderer was behind
    // The renderer's own.
    SInt64 tailLeft_ = kMidiTailFrames;
    float limiterGain_ = 1.0f;
    SInt64 produced_ = 0; // frames rendered since the song started, those skipped among them
    std::thread renderer_;
    std::atomic<bool> stopping_{false};
    // Shared, under the mutex.
    std::mutex mutex_;
    std::condition_variable dataReady_;
    std::condition_variable roomReady_;
    std::vector<float> ring_;
    SInt64 head_ = 0;      // first sample not yet read
    SInt64 available_ = 0; // frames rendered and not yet read
    SInt64 skip_ = 0;      // frames the renderer is to render and drop
    SInt64 streamEnd_ = 0; // once finished: the song's frames
    bool stop_ = false;
    bool finished_ = false;
    bool failed_ = false;
};

Synth reclaimIfIdle(MidiSource& source, std::chrono::steady_clock::time_point now,
                    std::chrono::milliseconds delay, std::chrono::steady_clock::duration& left) {
    return source.reclaimIfIdle(now, delay, left);
}

std::size_t synthesisers() {
    SynthPool& pool = SynthPool::get();
    std::lock_guard lock(pool.mutex);
    return pool.live;
}

bool awaitNoSynthesiser(long timeoutMs) {
    SynthPool& pool = SynthPool::get();
    std::unique_lock lock(pool.mutex);
    // The keeper looks again now, with the delay as it is set now.
    pool.changed.notify_all();
    return pool.released.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return pool.live == 0; });
}

bool awaitRendered(PcmSource& source, SInt64 frames, long timeoutMs) {
    auto* midi = dynamic_cast<MidiSource*>(&source);
    return midi && midi->awaitRendered(frames, std::chrono::milliseconds(timeoutMs));
}

OSStatus openMidi(std::vector<unsigned char> bytes, long offset, std::unique_ptr<PcmSource>& out) {
    OSStatus status;
    auto midi = MidiSource::create(std::move(bytes), offset, status);
    if (!midi)
        return status;
    // Set only on success; on failure the caller's pointer is untouched.
    out = std::move(midi);
    return noErr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) const AudioMidiPlugin*
quilloras_audio_midi_plugin_v1() {
    static const AudioMidiPlugin plugin{openMidi, synthesisers, awaitNoSynthesiser, awaitRendered};
    return &plugin;
}
