#pragma once

#include "AudioTypes.h"

#include <map>
#include <string>

class RunLoop;

/// The process's audio session: what kind of audio the app makes (its category), whether it
/// holds the audio hardware (active), and the listeners told of interruptions and route
/// changes. Listeners run on the main run loop's thread.

using AudioSessionPropertyID = UInt32;
using AudioSessionInterruptionListener = void (*)(void* inClientData, UInt32 inInterruptionState);
using AudioSessionPropertyListener = void (*)(void* inClientData, AudioSessionPropertyID inID,
                                              UInt32 inDataSize, const void* inData);

constexpr UInt32 kAudioSessionBeginInterruption = 1;
constexpr UInt32 kAudioSessionEndInterruption = 0;

constexpr AudioSessionPropertyID kAudioSessionProperty_AudioCategory = fourCC("acat");
constexpr AudioSessionPropertyID kAudioSessionProperty_PreferredHardwareSampleRate = fourCC("hwsr");
constexpr AudioSessionPropertyID kAudioSessionProperty_CurrentHardwareInputNumberChannels =
    fourCC("chic");
constexpr AudioSessionPropertyID kAudioSessionProperty_AudioRouteChange = fourCC("roch");

constexpr UInt32 kAudioSessionCategory_AmbientSound = fourCC("ambi");
constexpr UInt32 kAudioSessionCategory_SoloAmbientSound = fourCC("solo");
constexpr UInt32 kAudioSessionCategory_MediaPlayback = fourCC("medi");
constexpr UInt32 kAudioSessionCategory_RecordAudio = fourCC("reca");
constexpr UInt32 kAudioSessionCategory_PlayAndRecord = fourCC("plar");

constexpr SInt32 kAudioSessionRouteChangeReason_NewDeviceAvailable = 1;
constexpr SInt32 kAudioSessionRouteChangeReason_OldDeviceUnavailable = 2;
constexpr SInt32 kAudioSessionRouteChangeReason_CategoryChange = 3;

/// The data handed to a route-change listener (inData points to one of these).
using AudioSessionRouteChangeDictionary = std::map<std::string, SInt32>;
inline constexpr const char* kAudioSession_AudioRouteChangeKey_Reason =
    "OutputDeviceDidChange_Reason";

constexpr OSStatus kAudioSessionNotInitialized = OSStatus(fourCC("!ini"));
constexpr OSStatus kAudioSessionAlreadyInitialized = OSStatus(fourCC("init"));
constexpr OSStatus kAudioSessionUnsupportedPropertyError = OSStatus(fourCC("pty?"));
constexpr OSStatus kAudioSessionBadPropertySizeError = OSStatus(fourCC("!siz"));
constexpr OSStatus kAudioSessionNoHardwareError = OSStatus(fourCC("nohw"));

/// Sets up the session once per process. inRunLoop none means the main run loop; the
/// interruption listener is called there with 1 when an interruption begins, 0 when it ends.
OSStatus AudioSessionInitialize(RunLoop* inRunLoop, const char* inRunLoopMode,
                                AudioSessionInterruptionListener inInterruptionListener,
                                void* inClientData);
/// Gives the session up again, so that a new owner may initialise it. Only the owner that
/// initialised it (by its client data) can.
OSStatus AudioSessionUninitialize(void* inClientData);

/// Only the route change (roch) can be listened to.
OSStatus AudioSessionAddPropertyListener(AudioSessionPropertyID inID,
                                         AudioSessionPropertyListener inProc, void* inClientData);
OSStatus AudioSessionRemovePropertyListenerWithUserData(AudioSessionPropertyID inID,
                                                        AudioSessionPropertyListener inProc,
                                                        void* inClientData);

/// Settable: the category (acat, 4 bytes) and the preferred hardware sample rate (hwsr,
/// 8-byte float). Readable: those two and the input channel count (chic, 4 bytes), which
/// fails with kAudioSessionNoHardwareError on a machine without an input device.
OSStatus AudioSessionSetProperty(AudioSessionPropertyID inID, UInt32 inDataSize,
                                 const void* inData);
OSStatus AudioSessionGetProperty(AudioSessionPropertyID inID, UInt32* ioDataSize, void* outData);
OSStatus AudioSessionSetActive(Boolean active);
/// Whether the session was last made active (for diagnostics and tests).
Boolean AudioSessionIsActive();
