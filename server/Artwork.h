#pragma once

#include "Raster.h"

#include <cstdint>
#include <string>

/// How a catalogue picture is drawn: a pattern in two colours, varied by a seed. The demo
/// catalogue's picture files are drawn from these, and so are the generated pictures of the
/// large categories, which have no files.
struct Art {
    std::string pattern = "gradient"; ///< gradient, stripes, circles, checks, waves, sunburst
    Rgb from{40, 40, 120};
    Rgb to{200, 120, 40};
    std::uint32_t seed = 1;
    std::string label; ///< drawn small in a corner when not empty
};

namespace Artwork {
Raster draw(const Art& art, int width, int height);
/// Parses "#rrggbb"; false when the text is not of that form.
bool parseColour(const std::string& text, Rgb& out);
} // namespace Artwork
