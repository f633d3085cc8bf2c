#pragma once

#include "Raster.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

/// PNG (libpng) and JPEG (libjpeg) encoding of rasters, and PNG decoding of the catalogue's own
/// picture files so that a personal text can be drawn onto them.
namespace ImageCodec {
std::string encodePng(const Raster& raster);
std::string encodeJpeg(const Raster& raster, int quality = 88);
/// Width and height from a PNG's header (its IHDR chunk), without decoding it; nothing when
/// the bytes do not begin as a PNG or the size is beyond what decodePng takes.
std::optional<std::pair<int, int>> pngSize(std::string_view bytes);
/// Any PNG libpng reads, flattened onto black; nothing when the bytes are not a PNG.
std::optional<Raster> decodePng(std::string_view bytes);
} // namespace ImageCodec
