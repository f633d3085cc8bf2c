#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// A closed WAVE file of 8000 Hz 16-bit mono PCM around the given sample bytes, its header
/// lengths as a writer leaves them on closing.
inline std::string waveRecording(std::string_view pcm) {
    auto le32 = [](std::uint32_t v) {
        return std::string{char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff),
                           char(v >> 24 & 0xff)};
    };
    auto le16 = [](std::uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
    const auto size = static_cast<std::uint32_t>(pcm.size());
    std::string out = "RIFF" + le32(36 + size) + "WAVE";
    out += "fmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    out += "data" + le32(size);
    out += pcm;
    return out;
}
