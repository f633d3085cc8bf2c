#pragma once

// Reply bodies of the content server for the catalogue screen tests, written with the same
// stream writer the reference server uses.

#include "ResponseWriter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace replies {

struct Command {
    Command(int type, std::string text, int number = 0, std::string body = {})
        : type(type), text(std::move(text)), number(number), body(std::move(body)) {}

    int type;
    std::string text;
    int number;       // cartridgeID or serverSendbackId
    std::string body; // textToDisplay of a text page
};

inline void writeCommand(ResponseWriter& w, const Command& c) {
    w.integer(c.type).string("x");
    if (c.type == 2)
        w.string("search"); // the search record's own ignored field
    if (c.type == 5)
        w.string(c.text).string(c.body);
    else
        w.string(c.text).integer(c.number);
}

/// A start-up reply with a subscriber id and the given root commands.
inline std::string initial(const std::vector<Command>& root, std::string subscriber = "77") {
    ResponseWriter w;
    w.integer(0)
        .string(subscriber)
        .string("Ann")
        .integer(0)
        .integer(0)
        .integer(static_cast<std::int64_t>(root.size()));
    for (const auto& c : root)
        writeCommand(w, c);
    return std::move(w).take();
}

/// A page of pictures (layout 2): entries named "<prefix><n>" from `first`, `count` of them.
inline std::string picturePage(int first, int count, int maxIndex, int rowHeight,
                               const std::string& png = {}) {
    ResponseWriter w;
    w.integer(0).integer(2).integer(0).string("pictures").integer(first).integer(maxIndex);
    for (int i = 0; i < 7; ++i)
        w.integer(0);
    w.integer(rowHeight).integer(count);
    for (int i = 0; i < count; ++i) {
        const int n = first + i;
        w.string("img" + std::to_string(n)).string("Picture " + std::to_string(n)).integer(0);
        w.integer(static_cast<std::int64_t>(png.size())).bytes(png);
    }
    return std::move(w).take();
}

struct Tone {
    std::string reference;
    std::string title;
};

/// A page of tones (layout 3).
inline std::string tonePage(const std::vector<Tone>& tones, int cartridgeId = 7) {
    ResponseWriter w;
    w.integer(0).integer(3).integer(cartridgeId).string("Tones");
    for (int i = 0; i < 4; ++i)
        w.integer(0);
    w.integer(static_cast<std::int64_t>(tones.size()));
    for (const auto& t : tones)
        w.integer(1).string(t.reference).string(t.title);
    return std::move(w).take();
}

/// A page of commands (layout 1).
inline std::string commandPage(const std::vector<Command>& commands) {
    ResponseWriter w;
    w.integer(0).integer(1).integer(static_cast<std::int64_t>(commands.size()));
    for (const auto& c : commands)
        writeCommand(w, c);
    w.string("Commands").integer(0);
    return std::move(w).take();
}

/// A tone download carrying the given audio bytes.
inline std::string toneDownload(const std::string& audio, const std::string& id = "tone") {
    ResponseWriter w;
    w.integer(0).integer(1).integer(0).string(id).string("A tone").string("").string("");
    w.flag(true).integer(0).integer(0).flag(false).string("").string("").string("");
    w.string(".wav").string("").integer(30).data(audio);
    return std::move(w).take();
}

inline std::string gift(const std::string& text) {
    return ResponseWriter().integer(0).string("g1").string(text).str();
}

inline std::string error(const std::string& message) {
    return ResponseWriter().integer(3).string(message).str();
}

/// A short mono WAVE file (8000 Hz, 16-bit) of a sine tone.
inline std::string wave(double seconds = 0.5, double hz = 440.0) {
    const std::uint32_t rate = 8000;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::string out;
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&out](std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    };
    out += "RIFF";
    u32(36 + frames * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * i / rate))));
    return out;
}

} // namespace replies
