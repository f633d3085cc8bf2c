/*
 * Converts between a Raster's packed RGB bytes and image files held in memory; nothing here
 * touches the disk. The PNG functions use libpng's simplified interface and report failure by an
 * empty result, while the JPEG one drives libjpeg row by row. They share no state, so calls do not
 * affect each other.
 */
#include "ImageCodec.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>

namespace ImageCodec {

std::string encodePng(const Raster& raster) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(raster.width());
    image.height = static_cast<png_uint_32>(raster.height());
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    const auto* pixels = raster.pixels().data();
    // With no memory given, libpng only reports the size needed; the second call fills the buffer.
    // The row stride 0 means rows follow each other without padding.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr))
        return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr))
        return {};
    // The second call sets size to the bytes it really wrote, so any surplus is cut off.
    out.resize(size);
    return out;
}

std::optional<Raster> decodePng(std::string_view bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    // Set after the header is read, because that call fills in the file's own format; the
    // dimensions are known now too, before any pixel is decoded.
    image.format = PNG_FORMAT_RGB;
    // Our own pictures are small; refuse anything absurd rather than allocate it.
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        // A read that was begun but not finished still holds libpng's memory.
        png_image_free(&image);
        return std::nullopt;
    }
    Raster raster(static_cast<int>(image.width), static_cast<int>(image.height));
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
    // Must come before jpeg_create_compress, which already reports its errors through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates one with malloc and may replace it as it
    // grows, so pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(raster.width());
    cinfo.image_height = static_cast<JDIMENSION>(raster.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the colour space set above and would overwrite a quality set earlier.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const auto stride = static_cast<std::size_t>(raster.width()) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // next_scanline is advanced by libjpeg itself. With a width of 10 the stride is 30, so row
        // 2 starts at byte 60.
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
