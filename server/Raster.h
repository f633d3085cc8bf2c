#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr int kGlyphWidth = 9;
inline constexpr int kGlyphHeight = 16;

/// Coverage (0 to 15) of pixel (x, y) of the glyph of c; characters outside printable ASCII
/// are drawn as '?'.
int glyphCoverage(char c, int x, int y);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

/// An 8-bit RGB picture in memory, the form every picture of the catalogue is drawn in before
/// it is encoded.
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

    /// Width in pixels of text drawn at the given scale.
    static int textWidth(std::string_view text, int scale);
    /// Draws one line of text with its top left corner at (x, y), each glyph pixel scale x scale.
    void drawText(int x, int y, std::string_view text, int scale, Rgb colour);
    /// Draws text centred horizontally around cx, wrapped onto as many lines as it needs, with a
    /// dark band behind it so it reads on any picture. Returns the height used.
    int drawCaption(int cx, int y, std::string_view text, int scale, Rgb colour);

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};
