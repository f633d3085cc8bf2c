#pragma once

#include "Raster.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// PNG (libpng) and JPEG (libjpeg) encoding of rasters, and PNG decoding of the catalogue's own
/// picture files so that a personal text can be drawn onto them.
namespace ImageCodec {
/// Smallest: the files of the catalogue, made once (libpng's filter choice per row, zlib's
/// default level). Fast: a picture drawn for one request, several times quicker for a file
/// about a third larger (the row above as the filter, a lower zlib level).
enum class PngEffort { Smallest, Fast };
std::string encodePng(const Raster& raster, PngEffort effort = PngEffort::Smallest);
std::string encodeJpeg(const Raster& raster, int quality = 88);
/// A picture encoded as PNG in bands of rows, each compressed on its own, so that a copy of
/// the picture changed in a few rows is encoded again only in the bands those rows touch.
struct BandedPng {
    static constexpr int kRowsPerBand = 16;
    int width = 0, height = 0;
    std::vector<std::string> bands;   ///< raw deflate data of each band's filtered rows, flushed
    std::vector<std::uint32_t> adler; ///< Adler-32 of each band's filtered rows
    std::size_t bytes() const;
};
BandedPng encodeBandedPng(const Raster& raster);
/// The PNG of `changed`, which differs from the picture of `base` only in rows [first, end).
std::string encodePngChanged(const Raster& changed, const BandedPng& base, int first, int end);

/// Width and height from a PNG's header (its IHDR chunk), without decoding it; nothing when
/// the bytes do not begin as a PNG or the size is beyond what decodePng takes.
std::optional<std::pair<int, int>> pngSize(std::string_view bytes);
/// Any PNG libpng reads, flattened onto black; nothing when the bytes are not a PNG.
std::optional<Raster> decodePng(std::string_view bytes);
} // namespace ImageCodec
