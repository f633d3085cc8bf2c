#include "AudioPlugins.h"

#include "AudioSessionInternal.h"
#include "Plugins.h"

namespace {

// The sound plugin calls back into the session, so a program that only reads sound files (and
// never opens the session itself) must still have it linked, or the plugin would not load.
[[gnu::used]] void (*const gSessionDeliverInterruption)(UInt32) = AudioSessionDeliverInterruption;
[[gnu::used]] void (*const gSessionDeliverRouteChange)(SInt32) = AudioSessionDeliverRouteChange;

LazyPlugin<AudioSoundPlugin> gSound{"audio", "libquilloras-audio-sound.so",
                                    QUILLORAS_AUDIO_SOUND_ENTRY};
LazyPlugin<AudioMidiPlugin> gMidi{"audio", "libquilloras-audio-midi.so",
                                  QUILLORAS_AUDIO_MIDI_ENTRY};

} // namespace

namespace AudioPlugins {

const AudioSoundPlugin* sound() {
    return gSound.get();
}

const AudioMidiPlugin* midi() {
    return gMidi.get();
}

bool soundLoaded() {
    return gSound.loaded();
}

bool midiLoaded() {
    return gMidi.loaded();
}

} // namespace AudioPlugins
