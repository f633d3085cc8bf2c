/*
 * Encodes and decodes PNG, encodes JPEG, and remakes a PNG cheaply when some of its rows have
 * changed. For that, encodeBandedPng() filters and compresses the rows in separate bands;
 * encodePngChanged() compresses the touched bands again and joins them with the stored ones into
 * one zlib stream. Both go through compressBand(), so they agree on filter, band height and stream
 * format. Rasters are read as packed RGB, three bytes a pixel. Where libpng reports a failure, the
 * result is an empty string or an empty optional.
 */
#include "ImageCodec.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ImageCodec {

namespace {

// libpng hands over its output piece by piece; the io pointer is the string given to
// png_set_write_fn().
void appendToString(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), size);
}

std::string encodePngFast(const Raster& raster) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    std::string out;
    // libpng reports an error by jumping back to this point, where its structs are freed and an
    // empty string stands for the failure.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendToString, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width()),
                 static_cast<png_uint_32>(raster.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pictures are smooth from row to row; text adds edges a lower level still packs well.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    const auto stride = static_cast<std::size_t>(raster.width()) * 3;
    for (int y = 0; y < raster.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(raster.pixels().data() +
                                                 static_cast<std::size_t>(y) * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Every row filtered by the row above ("Up"): a row's filtered bytes depend on it and the one
// before only, so a band of rows can be filtered and compressed again on its own.
void filterRows(const Raster& raster, int first, int end, std::string& out) {
    const auto stride = static_cast<std::size_t>(raster.width()) * 3;
    const std::uint8_t* px = raster.pixels().data();
    for (int y = first; y < end; ++y) {
        // 2 is PNG's number for the Up filter. This byte makes a row width * 3 + 1 bytes long, a
        // length encodePngChanged() counts on.
        out.push_back(2);
        const std::uint8_t* row = px + static_cast<std::size_t>(y) * stride;
        // PNG takes the row above the first one as zeros, so filtering leaves row 0 as it is.
        if (y == 0) {
            out.append(reinterpret_cast<const char*>(row), stride);
            continue;
        }
        // For a band's first row this is the last row of the band before, so a change there alters
        // this band's bytes too.
        const std::uint8_t* above = row - stride;
        const std::size_t at = out.size();
        out.resize(at + stride);
        // The difference wraps modulo 256: 5 below 10 gives 251, and a decoder adds 251 + 10 =
        // 261, which is 5 again.
        for (std::size_t i = 0; i < stride; ++i)
            out[at + i] = static_cast<char>(static_cast<std::uint8_t>(row[i] - above[i]));
    }
}

// One band, compressed from a fresh start and ended on a byte boundary without ending the
// stream, so that bands can be put one after the other.
void compressBand(const Raster& raster, int band, int level, std::string& data,
                  std::uint32_t& adler, std::string& scratch) {
    const int first = band * BandedPng::kRowsPerBand;
    const int end = std::min(raster.height(), first + BandedPng::kRowsPerBand);
    scratch.clear();
    filterRows(raster, first, end, scratch);
    // 1 is Adler-32's starting value. The sum covers this band's filtered bytes alone, so that
    // adler32_combine() can join the bands' sums later.
    adler = static_cast<std::uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(scratch.data()),
                                               static_cast<uInt>(scratch.size())));
    z_stream z{};
    // -15 asks for raw deflate with a 32 KiB window and no zlib header or trailer;
    // encodePngChanged() writes one of each around the joined bands.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The 16 bytes beyond the bound leave room for the marker the sync flush adds.
    data.resize(deflateBound(&z, scratch.size()) + 16);
    z.next_in = reinterpret_cast<Bytef*>(scratch.data());
    z.avail_in = static_cast<uInt>(scratch.size());
    z.next_out = reinterpret_cast<Bytef*>(data.data());
    z.avail_out = static_cast<uInt>(data.size());
    // The flush ends in an empty stored block that is not marked as final, so a decoder reads on
    // into the next band.
    deflate(&z, Z_SYNC_FLUSH);
    data.resize(data.size() - z.avail_out);
    deflateEnd(&z);
}

void appendChunk(std::string& png, const char* type, std::string_view data) {
    auto big = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<char>((v >> shift) & 0xff));
    };
    big(static_cast<std::uint32_t>(data.size()));
    // Kept as an offset because appending may move the string. The CRC starts here: it covers type
    // and data but not the length.
    const std::size_t at = png.size();
    png.append(type, 4);
    png.append(data);
    big(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + at),
                                         static_cast<uInt>(png.size() - at))));
}

int bandsOf(int height) {
    // Rounds up, so a short last band counts too; a height of 0 gives no bands.
    return (height + BandedPng::kRowsPerBand - 1) / BandedPng::kRowsPerBand;
}

} // namespace

std::size_t BandedPng::bytes() const {
    // Counts the checksums and the compressed bytes in use, not the strings' spare capacity or the
    // struct itself.
    std::size_t n = adler.size() * sizeof(std::uint32_t);
    for (const auto& b : bands)
        n += b.size();
    return n;
}

BandedPng encodeBandedPng(const Raster& raster) {
    BandedPng png;
    png.width = raster.width();
    png.height = raster.height();
    const int count = bandsOf(raster.height());
    png.bands.resize(static_cast<std::size_t>(count));
    png.adler.resize(static_cast<std::size_t>(count));
    std::string scratch;
    // Level 6 costs more time than the 3 used for changed bands, but a band made here can serve
    // many changed pictures.
    for (int b = 0; b < count; ++b)
        compressBand(raster, b, 6, png.bands[static_cast<std::size_t>(b)],
                     png.adler[static_cast<std::size_t>(b)], scratch);
    return png;
}

// Outside rows first to end - 1, changed must equal the raster base was made from. This is not
// checked: a difference elsewhere would be lost, as the old band is used there.
std::string encodePngChanged(const Raster& changed, const BandedPng& base, int first, int end) {
    if (changed.width() != base.width || changed.height() != base.height)
        return encodePng(changed, PngEffort::Fast);
    // The row after the last changed one is filtered against it: its band is made again too.
    const int count = bandsOf(changed.height());
    const int firstBand = std::clamp(first, 0, changed.height()) / BandedPng::kRowsPerBand;
    // Suppose bands of 16 rows and a height of 100, so 7 bands. With rows 20 to 31 changed, first
    // is 20 and end 32: firstBand is 1 and endBand min(7, 32 / 16 + 1) = 3. Band 2 is included
    // because row 32 is filtered against row 31. An empty range remakes nothing.
    const int endBand =
        end <= first
            ? firstBand
            : std::min(count, std::min(end, changed.height() - 1) / BandedPng::kRowsPerBand + 1);
    // A range wholly above the picture can put endBand below firstBand, so the count is held at 0.
    std::vector<std::string> fresh(static_cast<std::size_t>(std::max(0, endBand - firstBand)));
    std::vector<std::uint32_t> freshAdler(fresh.size());
    std::string scratch;
    for (int b = firstBand; b < endBand; ++b)
        compressBand(changed, b, 3, fresh[static_cast<std::size_t>(b - firstBand)],
                     freshAdler[static_cast<std::size_t>(b - firstBand)], scratch);

    std::string idat = "\x78\x9c"; // deflate, 32 KiB window
    uLong adler = 1;
    const auto rowBytes = static_cast<std::size_t>(changed.width()) * 3 + 1;
    for (int b = 0; b < count; ++b) {
        const bool isFresh = b >= firstBand && b < endBand;
        // fresh is indexed from firstBand, the base's bands from 0.
        const auto i = static_cast<std::size_t>(isFresh ? b - firstBand : b);
        idat += isFresh ? fresh[i] : base.bands[static_cast<std::size_t>(b)];
        // The last band may be short: 100 rows in bands of 16 leave 100 - 96 = 4 for band 6.
        // adler32_combine() needs the exact length of the part it adds, or the joined checksum
        // comes out wrong.
        const int rows =
            std::min(changed.height() - b * BandedPng::kRowsPerBand, BandedPng::kRowsPerBand);
        adler = adler32_combine(adler,
                                isFresh ? freshAdler[i] : base.adler[static_cast<std::size_t>(b)],
                                static_cast<z_off_t>(rowBytes * static_cast<std::size_t>(rows)));
    }
    // No band is marked final, so the stream needs this block to end. The length is passed because
    // the zero byte would end a plain literal early.
    idat += std::string("\x03\x00", 2); // an empty final block
    // The zlib trailer: the checksum of the uncompressed bytes, highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        idat.push_back(static_cast<char>((adler >> shift) & 0xff));

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (const std::uint32_t v : {static_cast<std::uint32_t>(changed.width()),
                                  static_cast<std::uint32_t>(changed.height())})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<char>((v >> shift) & 0xff));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

std::string encodePng(const Raster& raster, PngEffort effort) {
    if (effort == PngEffort::Fast)
        return encodePngFast(raster);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(raster.width());
    image.height = static_cast<png_uint_32>(raster.height());
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const auto* pixels = raster.pixels().data();
    // Without a buffer libpng just works out the size; the second call fills a string of that
    // size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr))
        return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

namespace {
// Our own pictures are small; anything larger is refused rather than allocated.
constexpr std::uint32_t kMaxSide = 4096;
} // namespace

std::optional<std::pair<int, int>> pngSize(std::string_view bytes) {
    // The signature, then the IHDR chunk: its length (13), its type, width and height.
    static constexpr unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                               0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // Needs 24 bytes: the 16 compared here, then width at 16 and height at 20. Nothing after them
    // is read, so a size returned here does not mean that decodePng() will succeed.
    if (bytes.size() < sizeof kStart + 8 || std::memcmp(bytes.data(), kStart, sizeof kStart) != 0)
        return std::nullopt;
    auto big = [&](std::size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
               (std::uint32_t{b[2]} << 8) | b[3];
    };
    const std::uint32_t width = big(16), height = big(20);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(width), static_cast<int>(height));
}

std::optional<Raster> decodePng(std::string_view bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    // Set after the header is read, because that call fills in the file's own format; the pixels
    // are then converted to RGB.
    image.format = PNG_FORMAT_RGB;
    // Tested before the Raster is made, which bounds its pixels to 4096 * 4096 * 3 bytes, about 50
    // MB.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide) {
        png_image_free(&image);
        return std::nullopt;
    }
    Raster raster(static_cast<int>(image.width), static_cast<int>(image.height));
    // RGB has no alpha, so transparent pixels are blended onto this black.
    png_color background{0, 0, 0};
    if (!png_image_finish_read(&image, &background, raster.pixels().data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return raster;
}

std::string encodeJpeg(const Raster& raster, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates and grows the output itself and leaves it to the
    // caller to free. buffer and size are final after jpeg_finish_compress().
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(raster.width());
    cinfo.image_height = static_cast<JDIMENSION>(raster.height());
    cinfo.input_components = 3;
    // Must be set before jpeg_set_defaults(), which chooses its settings by the input colour
    // space.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const auto stride = static_cast<std::size_t>(raster.width()) * 3;
    // jpeg_write_scanlines() advances next_scanline, which picks the next row and ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(raster.pixels().data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

} // namespace ImageCodec
