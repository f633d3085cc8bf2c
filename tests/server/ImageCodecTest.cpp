/*
 * Checks PNG size reading and banded encoding on pictures computed in memory. One test cuts and
 * patches the header of an encoded picture and asks for its size. The other encodes a base picture
 * in bands, alters rows of a copy, encodes the copy with the help of those bands, and compares the
 * decoded pixels with the copy.
 */
#include "ImageCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Channels wrap at 256, so x = 40, y = 0 gives red 280 - 256 = 24. Neighbouring rows differ, so a
// row decoded one place off shows.
Raster gradient(int width, int height) {
    Raster r(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.set(x, y,
                  Rgb{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 3),
                      static_cast<std::uint8_t>((x ^ y) & 0xff)});
    return r;
}

} // namespace

TEST(ImageCodec, ReadsThePictureSizeFromThePngHeaderAlone) {
    const std::string png = ImageCodec::encodePng(gradient(320, 420));
    ASSERT_FALSE(png.empty());
    // Signature, chunk length and type fill 16 bytes; width and height take four each, hence 24.
    // The patched sizes are 0 by 420 and 8192 by 420. Their explicit length of 8 keeps the leading
    // zero bytes.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::pair<int, int>> size;
    } cases[] = {
        {"a whole picture", png, std::pair(320, 420)},
        {"its header only", png.substr(0, 24), std::pair(320, 420)},
        {"cut inside the header", png.substr(0, 23), std::nullopt},
        {"no PNG", std::string("GIF89a") + std::string(40, '\0'), std::nullopt},
        {"empty", "", std::nullopt},
        {"zero wide", png.substr(0, 16) + std::string("\0\0\0\0\0\0\1\xa4", 8), std::nullopt},
        {"too wide", png.substr(0, 16) + std::string("\0\0\x20\0\0\0\1\xa4", 8), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImageCodec::pngSize(c.bytes), c.size);
    }
}

// A copy changed in some rows is encoded again in the bands those rows touch only; what comes
// out must still decode to exactly the changed copy, wherever the rows fall.
TEST(ImageCodec, APictureChangedInSomeRowsEncodesToExactlyThosePixels) {
    for (const int height : {480, 420, 37, 16, 1}) {
        const Raster base = gradient(64, height);
        const ImageCodec::BandedPng banded = ImageCodec::encodeBandedPng(base);
        struct Rows {
            int first, end;
        };
        // The end is exclusive. Rows beyond the picture are clipped: 30 to 300 becomes 30 to 37 at
        // height 37, and the empty range 16 to 16 at height 16.
        for (const Rows rows : {Rows{0, 0}, Rows{0, 1}, Rows{15, 17}, Rows{16, 32}, Rows{3, 9},
                                Rows{height - 1, height}, Rows{0, height}, Rows{30, 300}}) {
            SCOPED_TRACE(std::to_string(height) + " rows, changed " + std::to_string(rows.first) +
                         " to " + std::to_string(rows.end));
            Raster changed = base;
            for (int y = std::max(0, rows.first); y < std::min(height, rows.end); ++y)
                for (int x = 0; x < changed.width(); x += 3)
                    changed.set(x, y, Rgb{255, static_cast<std::uint8_t>(y), 0});
            const std::string png = ImageCodec::encodePngChanged(
                changed, banded, std::min(rows.first, height), std::min(rows.end, height));
            const auto decoded = ImageCodec::decodePng(png);
            ASSERT_TRUE(decoded);
            ASSERT_EQ(decoded->height(), height);
            EXPECT_EQ(decoded->pixels(), changed.pixels());
        }
    }
}
