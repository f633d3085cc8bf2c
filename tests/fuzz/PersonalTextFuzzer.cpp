// The reference server's text rules and text drawing, on any bytes: the check never accepts
// what is not UTF-8 text within its limits, a text quoted back is always showable, and drawing
// (of an accepted text, as the server draws it, and of any bytes) never crashes and ends.

#include "FuzzSupport.h"

#include "Raster.h"
#include "TextPainter.h"
#include "UnicodeText.h"

#include <glib.h>

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::asText(data, size);

    for (const bool multiline : {false, true}) {
        const auto problem = UnicodeText::check(bytes, 40, multiline);
        if (problem)
            continue;
        FUZZ_CHECK(g_utf8_validate_len(bytes.data(), bytes.size(), nullptr));
        FUZZ_CHECK(bytes.size() <= 40 * UnicodeText::kBytesPerCharacter);
        FUZZ_CHECK(UnicodeText::characterCount(bytes) <= 40);
        for (const char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            FUZZ_CHECK(u >= 0x20 || (multiline && (c == '\n' || c == '\r' || c == '\t')));
            FUZZ_CHECK(u != 0x7f);
        }
        if (!multiline) {
            // What the server draws: a personal text it accepted, on a wallpaper.
            Raster wallpaper(160, 240, Rgb{30, 60, 90});
            TextPainter::drawPersonalText(wallpaper, bytes);
        }
    }

    const std::string quoted = UnicodeText::quotable(bytes, 40);
    FUZZ_CHECK(g_utf8_validate_len(quoted.data(), quoted.size(), nullptr));
    FUZZ_CHECK(quoted.find('|') == std::string::npos);
    FUZZ_CHECK(UnicodeText::characterCount(quoted) <= 40);

    // Drawing takes any bytes; a short piece of them keeps each run quick.
    Raster small(64, 48);
    const std::string_view piece = bytes.substr(0, std::min<std::size_t>(bytes.size(), 200));
    TextPainter::drawPersonalText(small, piece);
    TextPainter::drawLabel(small, piece);
    return 0;
}
