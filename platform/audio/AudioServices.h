#pragma once

#include "AudioTypes.h"
#include "CFURL.h"

/// Short sound effects: a file is registered once and played at will. Plays are
/// fire-and-forget, and a sound played while it (or another) still plays is mixed with it.

using SystemSoundID = UInt32;

/// The file is too long to be a sound effect (more than a minute).
constexpr OSStatus kAudioServicesSystemSoundUnspecifiedError = OSStatus(fourCC("ssu?"));
constexpr OSStatus kAudioServicesBadSpecifierError = OSStatus(fourCC("bsp?"));

/// Registers the file (any kind AudioFileOpenURL reads); it is decoded on its first play, so
/// registering loads no audio library. A file that is missing or unreadable is refused here.
OSStatus AudioServicesCreateSystemSoundID(CFURLRef inFileURL, SystemSoundID* outSystemSoundID);
/// Stops its plays and forgets it.
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID inSystemSoundID);
/// Starts one more play of the sound; unknown identifiers and a missing device are ignored.
void AudioServicesPlaySystemSound(SystemSoundID inSystemSoundID);
/// The same, telling whether the play started: kAudioServicesBadSpecifierError for an unknown
/// identifier, the file's error when it is no sound (on the first play), the device's error
/// when no device takes it.
OSStatus AudioServicesStartSystemSound(SystemSoundID inSystemSoundID);
/// Plays still sounding (for diagnostics and tests).
UInt32 AudioServicesActivePlayCount();
