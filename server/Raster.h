#pragma once

#include <cstdint>
#include <vector>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

/// An 8-bit RGB picture in memory, the form every picture of the catalogue is drawn in before
/// it is encoded (text is drawn on it by TextPainter).
class Raster {
  public:
    Raster(int width, int height, Rgb fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }

    Rgb at(int x, int y) const;
    void set(int x, int y, Rgb colour);
    /// Mixes colour over the pixel with an opacity of alpha / 255; outside the picture it does
    /// nothing.
    void blend(int x, int y, Rgb colour, int alpha);
    void fillRect(int x, int y, int w, int h, Rgb colour, int alpha = 255);

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};
