/*
 * Keeps the process-wide backend that new streams are opened on: current() picks one on demand,
 * and the use functions replace or clear it. The pointer is read and changed under backendMutex,
 * and the session is forgotten once that lock is released. Ownership is shared, so a replaced
 * backend lives on while a holder remains.
 */
#include "AudioDevice.h"

#include "AudioPlugins.h"
#include "AudioSession.h"
#include "AudioSessionInternal.h"
#include "VirtualAudioDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Leaves the buffer as the device passed it rather than writing silence, so a client that plays
// must override this.
void AudioDeviceClient::renderOutput(float* samples, UInt32 frames) noexcept {
    (void)frames;
    (void)samples;
}

void AudioDeviceClient::captureInput(const float* samples, UInt32 frames) noexcept {
    (void)samples;
    (void)frames;
}

bool isNoDeviceError(OSStatus status) {
    return status == kAudioHardwareBadDeviceError || status == kAudioHardwareUnspecifiedError ||
           status == kAudioSessionNoHardwareError;
}

namespace {

/// Where the sound plugin cannot be loaded: a machine without devices.
class NoDevices final : public AudioDeviceBackend {
  public:
    OSStatus openStream(bool, Float64, UInt32, AudioDeviceClient&,
                        std::unique_ptr<AudioDeviceStream>&) override {
        // isNoDeviceError() recognises this code, so a missing plugin looks like a missing device.
        // The stream pointer stays as it was.
        return kAudioHardwareBadDeviceError;
    }
    UInt32 inputChannelCount() override { return 0; }
};

/// The real devices come with the sound plugin, loaded the first time a stream is wanted.
std::shared_ptr<AudioDeviceBackend> realDevices(AudioDeviceChoice choice) {
    const AudioSoundPlugin* plugin = AudioPlugins::sound();
    if (!plugin)
        return std::make_shared<NoDevices>();
    return plugin->devices(choice);
}

std::mutex backendMutex;
std::shared_ptr<AudioDeviceBackend> backend;

} // namespace

std::shared_ptr<AudioDeviceBackend> AudioDeviceBackend::current() {
    std::lock_guard lock(backendMutex);
    // Choosing under the lock keeps two threads that ask at once from each creating a backend.
    if (!backend)
        backend = realDevices(AudioDeviceChoice::Default);
    return backend;
}

VirtualAudioDevice& AudioDeviceBackend::useVirtual() {
    auto device = std::make_shared<VirtualAudioDevice>();
    // Taken before the move, which empties device. The object itself stays put, so the reference
    // holds until the backend is replaced and its last holder lets go.
    VirtualAudioDevice& ref = *device;
    {
        std::lock_guard lock(backendMutex);
        backend = std::move(device);
    }
    AudioSessionForget();
    return ref;
}

void AudioDeviceBackend::usePortAudio() {
    {
        std::lock_guard lock(backendMutex);
        backend = realDevices(AudioDeviceChoice::PortAudio);
    }
    AudioSessionForget();
}

void AudioDeviceBackend::useSoundServer() {
    {
        std::lock_guard lock(backendMutex);
        backend = realDevices(AudioDeviceChoice::SoundServer);
    }
    AudioSessionForget();
}

void AudioDeviceBackend::useDefault() {
    {
        std::lock_guard lock(backendMutex);
        backend.reset();
    }
    AudioSessionForget();
}
