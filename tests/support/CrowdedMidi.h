#pragma once

// Standard MIDI files of many notes struck at the same instant, as a hostile server would send
// them: each note-on takes three bytes with running status, so five million fit under the
// player's 16 MiB limit for a MIDI file.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace crowdedmidi {

/// A format 1 file whose notes are spread over `tracks` tracks (each a chunk of its own), all at
/// time 0 on channel 1, cycling through the keys. With `metaEvery` above 0 a text meta event
/// follows every that many notes (running status goes on after it).
inline std::vector<unsigned char> notesAtOnce(std::size_t notes, unsigned tracks = 1,
                                              std::size_t metaEvery = 0) {
    std::vector<unsigned char> file = {'M',
                                       'T',
                                       'h',
                                       'd',
                                       0,
                                       0,
                                       0,
                                       6,
                                       0,
                                       1,
                                       static_cast<unsigned char>(tracks >> 8),
                                       static_cast<unsigned char>(tracks),
                                       0,
                                       96};
    for (unsigned t = 0; t < tracks; ++t) {
        const std::size_t mine = notes / tracks + (t < notes % tracks ? 1 : 0);
        std::vector<unsigned char> track;
        track.reserve(mine * 3 + 16);
        for (std::size_t i = 0; i < mine; ++i) {
            track.push_back(0); // delta time
            if (i == 0)
                track.push_back(0x90);
            track.push_back(static_cast<unsigned char>(24 + i % 72));
            track.push_back(100);
            if (metaEvery && (i + 1) % metaEvery == 0)
                for (unsigned char b : {0x00, 0xFF, 0x01, 0x01, 0x78}) // a text: "x"
                    track.push_back(b);
        }
        for (unsigned char b : {0x60, 0xFF, 0x2F, 0x00}) // end of track a beat later
            track.push_back(b);
        for (unsigned char b : {'M', 'T', 'r', 'k'})
            file.push_back(b);
        const auto size = static_cast<std::uint32_t>(track.size());
        for (int shift : {24, 16, 8, 0})
            file.push_back(static_cast<unsigned char>(size >> shift));
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

} // namespace crowdedmidi
