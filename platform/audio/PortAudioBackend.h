#pragma once

#include "AudioDevice.h"

/// The real input and output devices, through PortAudio's default devices. PortAudio is
/// initialised on first use and stays initialised for the life of the process.
class PortAudioBackend final : public AudioDeviceBackend,
                               public std::enable_shared_from_this<PortAudioBackend> {
  public:
    OSStatus openStream(bool input, Float64 sampleRate, UInt32 channels, AudioDeviceClient& client,
                        std::unique_ptr<AudioDeviceStream>& stream) override;
    UInt32 inputChannelCount() override;
};
