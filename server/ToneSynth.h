#pragma once

#include "Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// A melody of the catalogue: notes with lengths in beats, played at a tempo with one voice.
struct Melody {
    struct Note {
        int midi = -1;      ///< MIDI note number, -1 for a rest
        double beats = 1.0; ///< length in quarter notes
    };
    std::vector<Note> notes;
    int tempo = 120;            ///< quarter notes per minute
    std::string voice = "bell"; ///< bell, square, organ, pluck
    int program = 14;           ///< General MIDI program used in MIDI files (0-based)

    double seconds() const;
};

/// Mono PCM samples, the common form of everything the server synthesises, mixes or writes.
struct Pcm {
    int sampleRate = 8000;
    std::vector<float> samples; ///< -1.0 to 1.0
};

namespace ToneSynth {

/// Parses "C5/4 E5/8 r/4 G#4/2." (note name, octave, note value, an optional dot); an error
/// error naming the first token that is not of that form.
Result<Melody> parseMelody(std::string_view text);

/// A melody made up from a number, for the generated categories.
Melody generatedMelody(std::uint32_t seed);

Pcm synthesize(const Melody& melody, int sampleRate);

/// A RIFF WAVE file of 16-bit PCM, mono.
std::string encodeWav(const Pcm& pcm);
/// A standard MIDI file (format 0, one track).
std::string encodeMidi(const Melody& melody);
/// An MPEG-1 Layer III file, written through libsndfile; empty when it cannot encode.
std::string encodeMp3(const Pcm& pcm);

/// Reads a WAVE file of PCM or float samples into mono; an error saying why when the bytes
/// are not a WAVE file this server can read.
Result<Pcm> decodeWav(std::string_view bytes);

/// The voice laid over the theme: the theme repeats for the length of the voice, lowered so
/// the voice stays in front, with a short fade at both ends.
Pcm mixOver(const Pcm& voice, const Melody& theme);

} // namespace ToneSynth
