#include "Raster.h"

#include <algorithm>
#include <string>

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
    auto mix = [alpha](std::uint8_t under, std::uint8_t over) {
        return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
    };
    pixels_[i] = mix(pixels_[i], colour.r);
    pixels_[i + 1] = mix(pixels_[i + 1], colour.g);
    pixels_[i + 2] = mix(pixels_[i + 2], colour.b);
}

void Raster::fillRect(int x, int y, int w, int h, Rgb colour, int alpha) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            blend(xx, yy, colour, alpha);
}

int Raster::textWidth(std::string_view text, int scale) {
    return static_cast<int>(text.size()) * kGlyphWidth * scale;
}

void Raster::drawText(int x, int y, std::string_view text, int scale, Rgb colour) {
    scale = std::max(scale, 1);
    for (std::size_t n = 0; n < text.size(); ++n) {
        const int gx = x + static_cast<int>(n) * kGlyphWidth * scale;
        if (gx >= width_)
            break;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col) {
                const int coverage = glyphCoverage(text[n], col, row);
                if (coverage == 0)
                    continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                        blend(gx + col * scale + sx, y + row * scale + sy, colour, coverage * 17);
            }
    }
}

int Raster::drawCaption(int cx, int y, std::string_view text, int scale, Rgb colour) {
    scale = std::max(scale, 1);
    const std::size_t perLine =
        static_cast<std::size_t>(std::max(1, (width_ - 16) / (kGlyphWidth * scale)));
    // Break at blanks where possible, otherwise mid-word.
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t take = std::min(perLine, rest.size());
        if (take < rest.size()) {
            const std::size_t blank = rest.substr(0, take + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > 0)
                take = blank;
        }
        std::string_view line = rest.substr(0, take);
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
        lines.emplace_back(line);
        rest.remove_prefix(take);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
    }
    const int lineHeight = kGlyphHeight * scale + 4;
    const int height = static_cast<int>(lines.size()) * lineHeight + 12;
    fillRect(0, y, width_, height, Rgb{0, 0, 0}, 140);
    int ly = y + 6;
    for (const std::string& line : lines) {
        const int w = textWidth(line, scale);
        drawText(cx - w / 2 + 1, ly + 1, line, scale, Rgb{0, 0, 0});
        drawText(cx - w / 2, ly, line, scale, colour);
        ly += lineHeight;
    }
    return height;
}
