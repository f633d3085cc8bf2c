/*
 * Plays and records sound through PortAudio's default devices. Opening a stream and counting input
 * channels both first pass through one shared start-up step, whose result is kept for the whole
 * process. An opened stream holds a share of the backend and a plain reference to its client, so
 * the client has to outlive it. Once started, PortAudio calls back on its own thread, and that
 * callback moves float samples between the device buffer and the client.
 */
#include "PortAudioBackend.h"

#include "AlsaDevices.h"
#include "Log.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// PortAudio probes every ALSA device and the JACK server when it starts; on a desktop most of
// them are absent or busy, and both libraries would write a screenful of complaints about it.
// What PortAudio itself reports (no device, a stream that will not open) is logged below; the
// probing chatter goes to the diagnostic trace only.
void alsaDiagnostic(const char* file, int line, const char* function, int err, const char* fmt,
                    ...) {
    if (!Log::enabled())
        return;
    // Longer messages are cut to 511 characters plus the terminator.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Log::write("ALSA %s:%d (%s): %s%s%s", file, line, function, text, err ? ": " : "",
               err ? snd_strerror(err) : "");
}

void jackDiagnostic(const char* message) {
    QLOG("JACK: %s", message);
}

// Has to run before Pa_Initialize, which does the probing. The final 0 passed to setenv keeps a
// value the user has already set.
void quietenProbing() {
    snd_lib_error_set_handler(alsaDiagnostic);
    jack_set_error_function(jackDiagnostic);
    jack_set_info_function(jackDiagnostic);
    // Probing must not start a JACK server of its own as a side effect of playing a tone.
    setenv("JACK_NO_START_SERVER", "1", 0);
}

// Concurrent first callers wait in call_once until the attempt is over. A failure is remembered
// too: later calls return false without trying again.
bool initialisePortAudio() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        quietenProbing();
        if (!alsaEnumerationIsSafe()) {
            QLOG_ERROR("PortAudio: not started: the ALSA configuration defines no default "
                       "device");
            return;
        }
        const PaError err = Pa_Initialize();
        ok = err == paNoError;
        if (!ok)
            QLOG_ERROR("PortAudio: %s", Pa_GetErrorText(err));
    });
    return ok;
}

class PortAudioStream final : public AudioDeviceStream {
  public:
    PortAudioStream(std::shared_ptr<PortAudioBackend> backend, bool input,
                    AudioDeviceClient& client)
        : backend_(std::move(backend)), input_(input), client_(client) {}

    ~PortAudioStream() override {
        if (stream_) {
            // Abort drops buffers still queued instead of playing them out. After the close no
            // callback can reach this object or its client.
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
        }
    }

    PaError open(Float64 sampleRate, UInt32 channels) {
        PaStreamParameters params{};
        params.device = input_ ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
        if (params.device == paNoDevice)
            return paInvalidDevice;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(params.device);
        params.channelCount = int(channels);
        params.sampleFormat = paFloat32;
        // Recording asks for low latency, playback for the device's high figure, which tolerates
        // more delay in filling buffers. Without device information it is 0.1 seconds.
        params.suggestedLatency =
            info ? (input_ ? info->defaultLowInputLatency : info->defaultHighOutputLatency) : 0.1;
        // The null side makes the stream one-way. PortAudio keeps the this pointer for its
        // callbacks, so the object must stay at one address while the stream is open.
        return Pa_OpenStream(&stream_, input_ ? &params : nullptr, input_ ? nullptr : &params,
                             sampleRate, paFramesPerBufferUnspecified, paNoFlag, &callback, this);
    }

    OSStatus start() override {
        if (Pa_IsStreamActive(stream_) == 1)
            return noErr;
        // Set before the stream starts, because the callback may run before Pa_StartStream
        // returns.
        firstPending_.store(!input_);
        if (Pa_StartStream(stream_) != paNoError)
            return kAudioHardwareUnspecifiedError;
        if (const PaStreamInfo* info = Pa_GetStreamInfo(stream_); info && !input_)
            backend_->setReportedOutputLatency(info->outputLatency);
        return noErr;
    }

    OSStatus stop() override {
        if (Pa_IsStreamStopped(stream_) == 1)
            return noErr;
        // Unlike the abort in the destructor, this waits until the queued buffers have been
        // played.
        return Pa_StopStream(stream_) == paNoError ? noErr : kAudioHardwareUnspecifiedError;
    }

  private:
    static int callback(const void* in, void* out, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
        auto* self = static_cast<PortAudioStream*>(userData);
        if (self->input_) {
            if (in)
                self->client_.captureInput(static_cast<const float*>(in), UInt32(frames));
        } else {
            self->client_.renderOutput(static_cast<float*>(out), UInt32(frames));
            // The exchange yields true once per start, after the first buffer has been rendered;
            // later buffers find false.
            if (self->firstPending_.exchange(false, std::memory_order_relaxed))
                self->backend_->firstFramesHandedOver();
        }
        return paContinue;
    }

    std::shared_ptr<PortAudioBackend> backend_;
    bool input_;
    AudioDeviceClient& client_;
    PaStream* stream_ = nullptr;
    // Written by start() and cleared on the callback's thread, hence atomic.
    std::atomic<bool> firstPending_{false};
};

} // namespace

OSStatus PortAudioBackend::openStream(bool input, Float64 sampleRate, UInt32 channels,
                                      AudioDeviceClient& client,
                                      std::unique_ptr<AudioDeviceStream>& stream) {
    if (!initialisePortAudio())
        return kAudioHardwareBadDeviceError;
    // If opening fails, this object is destroyed on return and the caller's stream is left
    // untouched.
    auto s = std::make_unique<PortAudioStream>(shared_from_this(), input, client);
    const PaError err = s->open(sampleRate, channels);
    if (err != paNoError) {
        QLOG_ERROR("PortAudio: can't open the %s device: %s", input ? "input" : "output",
                   Pa_GetErrorText(err));
        return kAudioHardwareBadDeviceError;
    }
    stream = std::move(s);
    return noErr;
}

// Zero covers a failed start-up, no default input and missing device information alike. A device
// reporting 32 channels gives 2, one reporting 1 gives 1.
UInt32 PortAudioBackend::inputChannelCount() {
    if (!initialisePortAudio())
        return 0;
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    if (device == paNoDevice)
        return 0;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    // Sound servers report dozens of channels for their default device; a voice recording
    // wants the microphone's one or two.
    return info ? UInt32(std::clamp(info->maxInputChannels, 0, 2)) : 0;
}
