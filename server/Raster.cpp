/*
 * Stores a picture as rows of packed RGB bytes, three to a pixel, with set() and fillRect() both
 * ending in blend(), which drops pixels outside the picture and mixes the rest.
 */
#include "Raster.h"

#include <algorithm>

Raster::Raster(int width, int height, Rgb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) {
    for (std::size_t i = 0; i < pixels_.size(); i += 3) {
        pixels_[i] = fill.r;
        pixels_[i + 1] = fill.g;
        pixels_[i + 2] = fill.b;
    }
}

Rgb Raster::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {};
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

void Raster::set(int x, int y, Rgb colour) {
    blend(x, y, colour, 255);
}

void Raster::blend(int x, int y, Rgb colour, int alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0)
        return;
    alpha = std::min(alpha, 255);
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    // Adding 127 rounds to the nearest value: 3 over 0 at alpha 128 gives 511 / 255 = 2, not 1. At
    // alpha 255 the result is exactly the new colour.
    auto mix = [alpha](std::uint8_t under, std::uint8_t over) {
        return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
    };
    pixels_[i] = mix(pixels_[i], colour.r);
    pixels_[i + 1] = mix(pixels_[i + 1], colour.g);
    pixels_[i + 2] = mix(pixels_[i + 2], colour.b);
}

void Raster::fillRect(int x, int y, int w, int h, Rgb colour, int alpha) {
    // Clipped before the loops: x = -2 with w = 5 draws columns 0 to 2.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            blend(xx, yy, colour, alpha);
}
