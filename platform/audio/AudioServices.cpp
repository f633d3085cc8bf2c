#include "AudioServices.h"

#include "AudioDevice.h"
#include "AudioFile.h"

#include "Log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr Float64 kMaxSeconds = 60.0;

struct Sound {
    Float64 sampleRate;
    UInt32 channels;
    std::vector<float> samples;
};

/// One play of a sound: renders the shared samples once, then silence until reaped.
class Voice final : public AudioDeviceClient {
  public:
    explicit Voice(std::shared_ptr<const Sound> sound) : sound_(std::move(sound)) {}

    void renderOutput(float* out, UInt32 frames) noexcept override {
        const std::size_t total = sound_->samples.size();
        const std::size_t want = std::size_t(frames) * sound_->channels;
        const std::size_t n = std::min(want, total - position_);
        std::copy_n(sound_->samples.data() + position_, n, out);
        std::fill(out + n, out + want, 0.0f);
        position_ += n;
        if (position_ >= total)
            finished_.store(true, std::memory_order_release);
    }

    bool finished() const { return finished_.load(std::memory_order_acquire); }

    std::shared_ptr<const Sound> sound_;
    std::unique_ptr<AudioDeviceStream> stream;
    SystemSoundID id = 0;

  private:
    std::size_t position_ = 0;
    std::atomic<bool> finished_{false};
};

/// A registered sound: its file, decoded on the first play. Decoding needs the sound plugin
/// (libsndfile and the device libraries), which a screen that only offers sounds, such as the
/// soundboard on the root list, should not load at launch.
struct Entry {
    std::string path;
    std::shared_ptr<const Sound> sound; ///< null until the first play
};

struct Registry {
    std::mutex mutex;
    std::map<SystemSoundID, Entry> sounds;
    std::vector<std::unique_ptr<Voice>> voices;
    SystemSoundID next = 4096;
};

Registry& registry() {
    // Never destroyed: plays may still sound while the process exits.
    static auto* r = new Registry;
    return *r;
}

/// With the registry's lock held: closes the streams of plays that have ended.
void reapLocked(Registry& r) {
    std::erase_if(r.voices, [](const std::unique_ptr<Voice>& v) { return v->finished(); });
}

/// Reads the whole file into samples: at most kMaxSeconds of it.
OSStatus decode(const std::string& path, std::shared_ptr<const Sound>& out) {
    CFURLRef url = CFURLCreateWithFileSystemPath(path);
    if (!url)
        return kAudio_ParamError;
    AudioFileID file = nullptr;
    const OSStatus opened = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
    CFRelease(url);
    if (opened != noErr)
        return opened;
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    OSStatus err = AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format);
    auto sound = std::make_shared<Sound>();
    sound->sampleRate = format.mSampleRate;
    sound->channels = format.mChannelsPerFrame;
    const auto maxFrames = SInt64(format.mSampleRate * kMaxSeconds);
    std::vector<float> chunk(std::size_t(4096) * format.mChannelsPerFrame);
    SInt64 packet = 0;
    while (err == noErr) {
        UInt32 packets = 4096;
        UInt32 bytes = 0;
        err = AudioFileReadPackets(file, false, &bytes, nullptr, packet, &packets, chunk.data());
        if (err != noErr || packets == 0)
            break;
        sound->samples.insert(sound->samples.end(), chunk.begin(),
                              chunk.begin() + long(packets) * format.mChannelsPerFrame);
        packet += packets;
        if (packet > maxFrames)
            err = kAudioServicesSystemSoundUnspecifiedError;
    }
    AudioFileClose(file);
    if (err == noErr)
        out = std::move(sound);
    return err;
}

} // namespace

OSStatus AudioServicesCreateSystemSoundID(CFURLRef inFileURL, SystemSoundID* outSystemSoundID) {
    if (!inFileURL || !outSystemSoundID)
        return kAudio_ParamError;
    const std::optional<std::string> path = CFURLCopyFileSystemPath(inFileURL);
    if (!path)
        return kAudio_ParamError;
    // What can be told without decoding is told now; a file that is there but no sound is
    // found at the first play, which reports it.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec))
        return kAudioFileFileNotFoundError;
    if (::access(path->c_str(), R_OK) != 0)
        return kAudioFilePermissionsError;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const SystemSoundID id = r.next++;
    r.sounds[id] = Entry{*path, nullptr};
    *outSystemSoundID = id;
    return noErr;
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID inSystemSoundID) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.sounds.erase(inSystemSoundID) == 0)
        return kAudioServicesBadSpecifierError;
    std::erase_if(r.voices,
                  [&](const std::unique_ptr<Voice>& v) { return v->id == inSystemSoundID; });
    return noErr;
}

void AudioServicesPlaySystemSound(SystemSoundID inSystemSoundID) {
    AudioServicesStartSystemSound(inSystemSoundID);
}

OSStatus AudioServicesStartSystemSound(SystemSoundID inSystemSoundID) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    reapLocked(r);
    auto it = r.sounds.find(inSystemSoundID);
    if (it == r.sounds.end())
        return kAudioServicesBadSpecifierError;
    Entry& entry = it->second;
    if (!entry.sound) {
        if (const OSStatus err = decode(entry.path, entry.sound); err != noErr) {
            QLOG_ERROR("can't read system sound %u (%d)", unsigned(inSystemSoundID), int(err));
            return err;
        }
    }
    const std::shared_ptr<const Sound>& sound = entry.sound;
    if (sound->samples.empty())
        return noErr;
    auto voice = std::make_unique<Voice>(sound);
    voice->id = inSystemSoundID;
    OSStatus err = AudioDeviceBackend::current()->openStream(false, sound->sampleRate,
                                                             sound->channels, *voice, voice->stream);
    if (err == noErr)
        err = voice->stream->start();
    if (err != noErr) {
        QLOG_ERROR("can't play system sound %u (%d)", unsigned(inSystemSoundID), int(err));
        return err;
    }
    r.voices.push_back(std::move(voice));
    return noErr;
}

UInt32 AudioServicesActivePlayCount() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    reapLocked(r);
    return UInt32(r.voices.size());
}
