#include "AudioPlugins.h"

#include "Plugins.h"

namespace {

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
