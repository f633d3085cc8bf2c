#pragma once

#include "AudioPlugin.h"

/// Loads the audio plugins on first use (see AudioPlugin.h). Each is loaded at most once per
/// process and stays loaded; a plugin that is not installed is reported once in the log, and
/// what needs it then fails as a missing device or an unsupported file would.
namespace AudioPlugins {

/// The sound plugin, loading it now if it is not loaded yet; nullptr when it cannot be loaded.
const AudioSoundPlugin* sound();
/// The MIDI plugin, likewise.
const AudioMidiPlugin* midi();

/// Whether the plugin has been loaded so far (benchmarks and tests look; nothing loads).
bool soundLoaded();
bool midiLoaded();

} // namespace AudioPlugins
