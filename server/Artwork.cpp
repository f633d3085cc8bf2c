/*
 * Draws catalogue pictures in code and parses the colours they use. draw() turns the seed into an
 * angle, a frequency and a centre, works out for each pixel a position t between the two colours
 * from the chosen pattern, and has lerp() mix them. The random values are taken from Lcg in a
 * fixed order, so reordering the next() calls changes what a given seed draws.
 */
#include "Artwork.h"

#include "TextPainter.h"

#include "Hex.h"

#include <algorithm>
#include <cmath>

namespace {

// The clamp keeps each channel between its two ends, so the cast to a byte cannot wrap: 40 and 200
// at t = 0.25 give 80. The waves pattern relies on it where fmod() yields a negative t near the
// top edge.
Rgb lerp(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// A small deterministic generator, so that the same seed always draws the same picture.
struct Lcg {
    std::uint32_t state;
    // The state wraps at 32 bits; its upper 24 bits divided by 2^24 give a value from 0 up to, but
    // not including, 1.
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    }
};

} // namespace

namespace Artwork {

bool parseColour(const std::string& text, Rgb& out) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    const auto bytes = Hex::toBytes(std::string_view(text).substr(1));
    if (!bytes)
        return false;
    out = {(*bytes)[0], (*bytes)[1], (*bytes)[2]};
    return true;
}

Raster draw(const Art& art, int width, int height) {
    Raster r(width, height);
    Lcg rng{art.seed * 2654435761u + 7u};
    const double w = std::max(width, 1), h = std::max(height, 1);
    const double angle = rng.next() * 3.14159265;
    const double freq = 3.0 + std::floor(rng.next() * 6.0);
    const double cx = w * (0.3 + 0.4 * rng.next()), cy = h * (0.3 + 0.4 * rng.next());

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = x / w, v = y / h;
            double t = v;
            if (art.pattern == "stripes") {
                const double d = u * std::cos(angle) + v * std::sin(angle);
                t = 0.5 + 0.5 * std::sin(d * freq * 6.2831853);
                t = t > 0.5 ? 0.85 : 0.15 + 0.3 * v;
            } else if (art.pattern == "circles") {
                const double d = std::hypot(x - cx, y - cy) / std::max(w, h);
                t = 0.5 + 0.5 * std::cos(d * freq * 12.566);
            } else if (art.pattern == "checks") {
                // At least 4 pixels a cell, which also keeps the divisions below from dividing by
                // zero on a tiny picture.
                const int cell = std::max(4, static_cast<int>(w / (freq + 1)));
                t = ((x / cell + y / cell) % 2) ? 0.8 : 0.2 + 0.2 * u;
            } else if (art.pattern == "waves") {
                const double wave = 0.08 * std::sin(u * freq * 6.2831853 + angle);
                t = std::fmod((v + wave) * freq, 1.0);
            } else if (art.pattern == "sunburst") {
                const double a = std::atan2(y - cy, x - cx);
                const double d = std::hypot(x - cx, y - cy) / std::max(w, h);
                t = (std::sin(a * (freq + 4)) > 0 ? 0.75 : 0.25) * (1.0 - 0.6 * d) + 0.3 * d;
            } else {
                t = 0.7 * v + 0.3 * u;
            }
            r.set(x, y, lerp(art.from, art.to, t));
        }
    if (!art.label.empty() && width >= 40)
        TextPainter::drawLabel(r, art.label);
    return r;
}

} // namespace Artwork
