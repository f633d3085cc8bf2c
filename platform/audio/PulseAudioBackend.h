#pragma once

#include "AudioDevice.h"

#include <memory>
#include <string>

struct pa_threaded_mainloop;

/// The desktop's sound server through libpulse: PulseAudio itself, or PipeWire through its
/// PulseAudio-compatible server. Streams carry the application's name and icon and a media role
/// ("event" for playback, "production" for recording), so the desktop's mixer shows them under
/// Quilloras.
///
/// The server's events reach the audio session: a stream whose device went away, or that was
/// moved to another device, raises a route change "old device gone"; a new default device one
/// of "new device"; a request to cork a stream (a call taking the audio) begins an
/// interruption, the request to uncork ends it. A stream closed while it is corked stays
/// parked on the server, silent, until its uncork request arrives, so that the interruption's
/// end is heard even though nothing plays any more.
///
/// The connection is made on first use and made again after the server went away.
class PulseAudioBackend final : public AudioDeviceBackend,
                                public std::enable_shared_from_this<PulseAudioBackend> {
  public:
    static std::shared_ptr<PulseAudioBackend> create();
    ~PulseAudioBackend() override;
    PulseAudioBackend(const PulseAudioBackend&) = delete;
    PulseAudioBackend& operator=(const PulseAudioBackend&) = delete;

    /// Connects if need be; false when no sound server answers.
    bool connected();

    OSStatus openStream(bool input, Float64 sampleRate, UInt32 channels, AudioDeviceClient& client,
                        std::unique_ptr<AudioDeviceStream>& stream) override;
    /// The default source's channels (at most 2); 0 without a server or when the default source
    /// is only the monitor of an output (no microphone).
    UInt32 inputChannelCount() override;

    struct Connection;
    struct StreamCore;

  private:
    PulseAudioBackend();
    UInt32 inputChannelCountLocked();
    bool hasOutputLocked();
    class Stream;
    friend class Stream;

    std::unique_ptr<Connection> connection_;
};
