#include "AudioDevice.h"

#include "AudioSession.h"
#include "AudioSessionInternal.h"
#include "PortAudioBackend.h"
#include "VirtualAudioDevice.h"

#include <algorithm>
#include <mutex>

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

std::mutex backendMutex;
std::shared_ptr<AudioDeviceBackend> backend;

} // namespace

std::shared_ptr<AudioDeviceBackend> AudioDeviceBackend::current() {
    std::lock_guard lock(backendMutex);
    if (!backend)
        backend = std::make_shared<PortAudioBackend>();
    return backend;
}

VirtualAudioDevice& AudioDeviceBackend::useVirtual() {
    auto device = std::make_shared<VirtualAudioDevice>();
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
        backend = std::make_shared<PortAudioBackend>();
    }
    AudioSessionForget();
}
