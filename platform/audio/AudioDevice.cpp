#include "AudioDevice.h"

#include "AudioSession.h"
#include "AudioSessionInternal.h"

#include "Log.h"
#include "PortAudioBackend.h"
#include "PulseAudioBackend.h"
#include "VirtualAudioDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

/// QUILLORAS_AUDIO=pulse: the sound server only; =portaudio: PortAudio only; unset: the sound
/// server when one answers, else PortAudio.
std::shared_ptr<AudioDeviceBackend> chooseBackend() {
    const char* choice = std::getenv("QUILLORAS_AUDIO");
    if (choice && std::strcmp(choice, "portaudio") == 0)
        return std::make_shared<PortAudioBackend>();
    auto server = PulseAudioBackend::create();
    if (choice && std::strcmp(choice, "pulse") == 0)
        return server;
    if (choice && *choice)
        QLOG_ERROR("QUILLORAS_AUDIO=%s is neither pulse nor portaudio; ignored", choice);
    if (server->connected())
        return server;
    return std::make_shared<PortAudioBackend>();
}

} // namespace

std::shared_ptr<AudioDeviceBackend> AudioDeviceBackend::current() {
    std::lock_guard lock(backendMutex);
    if (!backend)
        backend = chooseBackend();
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

void AudioDeviceBackend::useSoundServer() {
    {
        std::lock_guard lock(backendMutex);
        backend = PulseAudioBackend::create();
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
