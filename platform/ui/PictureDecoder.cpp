/*
 * Turns encoded PNG, JPEG and GIF bytes into a QImage under limits on bytes, pixels, time and JPEG
 * scans. decode() does the work on the calling thread: it picks a decoder by signature, and the
 * decoder polls a Watch for the deadline and the cancel flag. decodeLater() wraps the bytes in a
 * Job and queues it in the Pool, whose threads call decode() and post the picture to the main
 * loop. decodeAndWait() uses the same queue with priority when called on the loop thread. Queue,
 * running jobs and worker states share the Pool's one mutex, while a job's cancelled flag is
 * atomic and is read without it.
 */
#include "PictureDecoder.h"

#include "Log.h"
#include "RunLoop.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QtEndian>

#include <gif_lib.h>
#include <jerror.h>
#include <png.h>

// jpeglib.h wants size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace PictureDecoder {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> decodes{0};

/// What every decoder checks between rows, scans or lines.
struct Watch {
    // A moment on the steady clock rather than a duration, so all passes and scans of one picture
    // draw on the same allowance and a change of the system time does not matter.
    Clock::time_point deadline;
    const std::atomic<bool>* cancel = nullptr;

    /// Why the decode must end now; nullptr while it may go on.
    const char* stop() const {
        // The flag is a bare signal that publishes no other data, so relaxed order is enough. It
        // is tested before the clock, so a cancelled decode is reported as cancelled even when it
        // is late too.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return "cancelled";
        if (Clock::now() >= deadline)
            return "took longer than the time allowed";
        return nullptr;
    }
};

std::string tooLarge(std::uint64_t width, std::uint64_t height, const Limits& limits) {
    return std::to_string(width) + "x" + std::to_string(height) + " is more than " +
           std::to_string(limits.maxPixels) + " pixels";
}

// Each side is compared on its own before the product is formed, because the product could wrap:
// 2^33 x 2^31 is 2^64, which is 0 in 64 bits and would pass. Zero sides are refused here as well.
bool pixelsAllowed(std::uint64_t width, std::uint64_t height, const Limits& limits) {
    return width > 0 && height > 0 && width <= limits.maxPixels && height <= limits.maxPixels &&
           width * height <= limits.maxPixels;
}

// ---- PNG

struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    // The count of bytes already handed out. It never exceeds size, so size - at in the read
    // function cannot go below zero.
    std::size_t at = 0;
    char message[128] = {};
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compared with what is left instead of adding to at, which could overflow. png_error() does
    // not return, so the copy below runs only when all the bytes are there.
    if (length > source->size - source->at)
        png_error(png, "the data ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

void pngError(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    // Copied, since the text may not outlive the jump, and cut to 127 characters and a terminator.
    std::snprintf(source->message, sizeof source->message, "%s", message);
    // libpng requires that an error handler does not return; this lands in the setjmp branch of
    // decodePng().
    png_longjmp(png, 1);
}

// Replaces libpng's own handler, which would print to stderr. A warning does not end the decode.
void pngWarning(png_structp, png_const_charp) {}

/// Everything between setjmp and a longjmp here is plain data or owned outside this frame.
bool decodePng(const std::uint8_t* data, std::size_t size, const Limits& limits, const Watch& watch,
               QImage& image, std::string& error) {
    PngSource source{data, size};
    // The source doubles as the error pointer, so pngError() can store its message even before the
    // read function has been set.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, pngError, pngWarning);
    if (!png) {
        error = "no memory for the PNG reader";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Set after setjmp and read after the jump, so it has to be volatile; the value of an ordinary
    // local would be indeterminate there.
    const char* volatile stopped = nullptr;
    // Two ways lead in: a failed info allocation, which short-circuits before setjmp, and every
    // later longjmp. That is why info may be null in the cleanup. The reason from the Watch is
    // preferred, then the stored message.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (stopped)
            error = stopped;
        else
            error = source.message[0] ? source.message : "not a PNG";
        image = QImage();
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    // Ancillary chunks (compressed text, ...) cannot grow without end either.
    png_set_chunk_cache_max(png, 256);
    png_set_chunk_malloc_max(png, 4 * 1024 * 1024);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!pixelsAllowed(width, height, limits)) {
        // The temporary string is destroyed at the end of this statement, before the jump. A
        // string still alive across longjmp would never have its destructor run.
        std::snprintf(source.message, sizeof source.message, "%s",
                      tooLarge(width, height, limits).c_str());
        png_longjmp(png, 1);
    }
    const bool alpha =
        (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Palettes become RGB, grey of fewer than 8 bits becomes 8, and a tRNS chunk becomes an alpha
    // channel. With the steps below, every kind of PNG ends up as four bytes a pixel.
    png_set_expand(png);
    png_set_scale_16(png); // rounded, as the toolkit rounds 16-bit pixels

    png_set_gray_to_rgb(png);
    // Rows land straight in the image's 32-bit pixels (0xAARRGGBB in the machine's order).
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    // The filler goes only into rows without alpha. In memory a pixel is then B, G, R, A, which a
    // little-endian machine reads as 0xAARRGGBB.
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    // Here the bytes must run A, R, G, B: the filler leads, and a real alpha, which libpng
    // delivers last, is swapped to the front.
    png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
    png_set_swap_alpha(png);
#endif
    // Gives 7 for an interlaced file and 1 otherwise. It has to be called before
    // png_read_update_info(), which fixes the transformations and the row size.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // png_read_row() writes this many bytes into a scan line of width * 4 bytes, so another size
    // must not reach the loop below.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        std::snprintf(source.message, sizeof source.message, "unexpected PNG row layout");
        png_longjmp(png, 1);
    }
    image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        std::snprintf(source.message, sizeof source.message, "no memory for the picture");
        png_longjmp(png, 1);
    }
    // The colours' space, as the file gives it (the pixels are left as they are).
    {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileSize = 0;
        double gamma = 0;
        // An embedded profile is the most exact statement and wins over the sRGB chunk, which wins
        // over a bare gamma. The file stores the encoding exponent and Qt wants its inverse:
        // 0.45455 becomes 1 / 0.45455, about 2.2.
        if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) && profile)
            image.setColorSpace(QColorSpace::fromIccProfile(
                QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileSize))));
        else if (png_get_valid(png, info, PNG_INFO_sRGB))
            image.setColorSpace(QColorSpace::SRgb);
        else if (png_get_gAMA(png, info, &gamma) && gamma > 0)
            image.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb,
                                            QColorSpace::TransferFunction::Gamma, 1.0 / gamma));
    }
    // Each pass visits all rows again and fills more pixels of the same scan lines, so the image
    // must stay in place between passes. The Watch is asked at rows 0, 16, 32 and so on, which
    // keeps clock reads rare.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            if (y % 16 == 0) {
                stopped = watch.stop();
                if (stopped)
                    png_longjmp(png, 1);
            }
            png_read_row(png, image.scanLine(int(y)), nullptr);
        }
    // The chunks after the pixels are not read: nothing of them is shown.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- JPEG

struct JpegErrors {
    // Must stay the first member: libjpeg hands back a pointer to this part, and jpegFail() casts
    // it to the whole struct. JpegProgress relies on the same layout.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

struct JpegProgress {
    jpeg_progress_mgr pub;
    JpegErrors* errors;
    const Watch* watch;
    int maxScans;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    // Formats libjpeg's own error text unless a reason has been stored already. Like the PNG
    // handler it must not return, as libjpeg would carry on in a broken state.
    if (!errors->message[0])
        (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are dropped and decoding goes on. libjpeg only warns about data that ends early, so a
// JPEG cut short can still give a picture, whereas a PNG cut short within its rows is refused.
void jpegQuiet(j_common_ptr, int) {}

// Called by libjpeg between rows of MCUs while it reads scans and between output rows.
void jpegProgress(j_common_ptr cinfo) {
    auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
    auto* errors = progress->errors;
    // Each scan of a progressive file can be a few bytes long and yet cost a pass over the whole
    // picture, so the byte limit alone does not bound the work. Scans count from 1, so exactly
    // maxScans are let through.
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > progress->maxScans) {
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans",
                      progress->maxScans);
        std::longjmp(errors->jump, 1);
    }
    if (const char* why = progress->watch->stop()) {
        std::snprintf(errors->message, sizeof errors->message, "%s", why);
        std::longjmp(errors->jump, 1);
    }
}

/// cmykRow is the caller's, so that nothing in this frame changes between setjmp and longjmp
/// but what libjpeg reaches through pointers.
bool decodeJpeg(const std::uint8_t* data, std::size_t size, const Limits& limits,
                const Watch& watch, QImage& image, std::string& error,
                std::vector<JSAMPLE>& cmykRow) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    // Installs the default handlers first; the two assignments after it then replace those that
    // would exit the process or print.
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegFail;
    errors.pub.emit_message = jpegQuiet;
    JpegProgress progress;
    progress.pub.progress_monitor = jpegProgress;
    progress.errors = &errors;
    progress.watch = &watch;
    progress.maxScans = limits.maxJpegScans;
    // Set before the decompressor is created, because creating it can already fail through
    // jpegFail().
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        error = errors.message[0] ? errors.message : "not a JPEG";
        image = QImage();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Only after jpeg_create_decompress(), which clears the struct except for a few fields such as
    // err; an earlier assignment would be lost, and the time and scan limits with it.
    cinfo.progress = &progress.pub;
    // Whole-picture buffers (progressive and multi-scan files) come out of this; there is no
    // backing store, so a file that needs more is refused.
    cinfo.mem->max_memory_to_use = 256L * 1024 * 1024;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Markers are skipped unless asked for, so this has to come before jpeg_read_header() for
    // jpeg_read_icc_profile() to find anything.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xffff); // an ICC profile
    jpeg_read_header(&cinfo, TRUE);
    if (!pixelsAllowed(cinfo.image_width, cinfo.image_height, limits)) {
        std::snprintf(errors.message, sizeof errors.message, "%s",
                      tooLarge(cinfo.image_width, cinfo.image_height, limits).c_str());
        std::longjmp(errors.jump, 1);
    }
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so both kinds come out as four inks and
    // are converted by hand in the row loop.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Chosen between reading the header and starting the decompressor. B, G, R and an unused byte
    // are the memory order of Format_RGB32 here, so rows can be written straight into the image.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
#else
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_XRGB;
#endif
    jpeg_start_decompress(&cinfo);
    image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        std::snprintf(errors.message, sizeof errors.message, "no memory for the picture");
        std::longjmp(errors.jump, 1);
    }
    if (cmyk)
        cmykRow.resize(std::size_t(cinfo.output_width) * 4);
    {
        JOCTET* profile = nullptr;
        unsigned int profileSize = 0;
        // A profile in a CMYK file describes inks and would be wrong for the RGB computed below,
        // so it is not attached. libjpeg allocates the profile with malloc; it is copied and then
        // freed. No libjpeg call is made while the QByteArray lives, since a jump would skip its
        // destructor.
        if (!cmyk && jpeg_read_icc_profile(&cinfo, &profile, &profileSize) && profile) {
            const QByteArray icc(reinterpret_cast<const char*>(profile), qsizetype(profileSize));
            std::free(profile);
            image.setColorSpace(QColorSpace::fromIccProfile(icc));
        }
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW row = cmyk ? cmykRow.data() : image.scanLine(y);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        if (cmyk) {
            // Adobe's files store CMYK inverted, which most CMYK JPEGs are.
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                // After this step 255 means no ink. A pixel with c = 255 and k = 128 gets red 255
                // * 128 / 255 = 128, so half black halves the light. Files without the Adobe
                // marker are inverted first to bring them to the same form.
                int c = row[4 * x], m = row[4 * x + 1], yy = row[4 * x + 2], k = row[4 * x + 3];
                if (!cinfo.saw_Adobe_marker) {
                    c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                }
                out[x] = qRgb(c * k / 255, m * k / 255, yy * k / 255);
            }
        }
    }
    // What follows the last row is not needed.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// ---- GIF

struct GifSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    // Hands out what is left when less remains than was asked for; giflib takes the short count as
    // a read error, so truncated data ends in gifError(). A negative length counts as 0.
    const std::size_t n = std::min<std::size_t>(std::max(length, 0), source->size - source->at);
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

bool decodeGif(const std::uint8_t* data, std::size_t size, const Limits& limits, const Watch& watch,
               QImage& image, std::string& error) {
    GifSource source{data, size};
    int status = 0;
    GifFileType* gif = DGifOpen(&source, gifRead, &status);
    if (!gif) {
        // Nothing needs closing here, because DGifOpen() gives no handle when it fails.
        error = GifErrorString(status) ? GifErrorString(status) : "not a GIF";
        return false;
    }
    // Closes the handle on every return below. giflib reports errors by return value and not by
    // jumping, so destructors can be relied on here, unlike in the PNG and JPEG decoders.
    struct Close {
        GifFileType* gif;
        ~Close() {
            int ignored = 0;
            DGifCloseFile(gif, &ignored);
        }
    } close{gif};
    auto fail = [&](std::string why) {
        // Drops a partly filled image too, so a GIF damaged halfway shows nothing rather than its
        // upper rows.
        error = std::move(why);
        image = QImage();
        return false;
    };
    auto gifError = [&] {
        const char* why = GifErrorString(gif->Error);
        return fail(why ? why : "damaged GIF");
    };
    const int width = gif->SWidth, height = gif->SHeight;
    // Negative sizes are turned into 0 first; converted to unsigned as they are, they would become
    // huge numbers in the message.
    if (!pixelsAllowed(width > 0 ? width : 0, height > 0 ? height : 0, limits))
        return fail(tooLarge(width > 0 ? width : 0, height > 0 ? height : 0, limits));
    // The palette index that is not painted, or -1 for none. The loop reads records up to the
    // first picture only, so an animated GIF gives its first frame.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return gifError();
        if (type == TERMINATE_RECORD_TYPE)
            return fail("a GIF without a picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return gifError();
            // The first byte is the block's length, the second holds the flags, whose lowest bit
            // says that an index is given, and the fifth is that index. The length is checked
            // before the fifth byte is used.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                transparent = block[4];
            // All sub-blocks have to be consumed, since the next record can only be read from
            // behind them.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return gifError();
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return gifError();
        break;
    }
    const GifImageDesc& frame = gif->Image;
    // The frame's own colours take precedence over those shared by the whole file.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || frame.Width <= 0 || frame.Height <= 0)
        return fail("a GIF frame without colours or size");
    // The frame has its own size apart from the screen's, and the line buffer and decoding time
    // depend on it, so it is checked separately.
    if (!pixelsAllowed(frame.Width, frame.Height, limits))
        return fail(tooLarge(frame.Width, frame.Height, limits));
    // The image has the size of the screen, not of the frame. A smaller frame leaves the rest
    // transparent, hence the fill before any row is drawn.
    image = QImage(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return fail("no memory for the picture");
    image.fill(Qt::transparent);
    // Always 256 entries, so that any one-byte pixel is a valid index even when the file has fewer
    // colours; the surplus ones are transparent.
    std::vector<QRgb> palette(256, qRgba(0, 0, 0, 0));
    for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) {
        const GifColorType& c = colours->Colors[i];
        palette[std::size_t(i)] = qRgb(c.Red, c.Green, c.Blue);
    }
    if (transparent >= 0)
        palette[std::size_t(transparent)] = qRgba(0, 0, 0, 0);
    std::vector<GifPixelType> line(std::size_t(frame.Width));
    // The rows of an interlaced frame come in four passes.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    int rows = 0;
    // A frame of 10 interlaced rows arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. Lines
    // must be fetched in the order the file holds them, and y says where each belongs.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = frame.Interlace ? kStart[pass] : 0; y < frame.Height;
             y += frame.Interlace ? kStep[pass] : 1) {
            if (rows++ % 16 == 0)
                if (const char* why = watch.stop())
                    return fail(why);
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return gifError();
            // Checked only after the line is read: a row outside the screen is not drawn, but its
            // data must still be taken from the stream to reach the next one.
            const int top = frame.Top + y;
            if (top < 0 || top >= height)
                continue;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(top));
            for (int x = 0; x < frame.Width; ++x) {
                const int left = frame.Left + x;
                const QRgb colour = palette[line[std::size_t(x)]];
                // Clips at the sides and leaves transparent pixels untouched. On a screen 10 wide,
                // a frame 5 wide at left 8 draws its first two pixels at 8 and 9 and loses the
                // other three.
                if (left >= 0 && left < width && qAlpha(colour))
                    out[left] = colour;
            }
        }
    return true;
}

} // namespace

Format formatOf(std::span<const std::uint8_t> bytes) {
    // The size is tested first, so bytes shorter than a signature, or empty, simply do not match
    // and nothing is read past the end.
    auto starts = [&](std::initializer_list<std::uint8_t> signature) {
        return bytes.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), bytes.begin());
    };
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}))
        return Format::Png;
    if (starts({0xff, 0xd8, 0xff}))
        return Format::Jpeg;
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
        return Format::Gif;
    return Format::Unknown;
}

Result decode(std::span<const std::uint8_t> bytes, const Limits& limits,
              const std::atomic<bool>* cancel) {
    // Counted ahead of all checks, so empty and refused input is included.
    decodes.fetch_add(1, std::memory_order_relaxed);
    Result result;
    if (bytes.empty()) {
        result.error = "no bytes";
        return result;
    }
    if (bytes.size() > limits.maxBytes) {
        result.error =
            std::to_string(bytes.size()) + " bytes is more than " + std::to_string(limits.maxBytes);
        return result;
    }
    // The time allowance begins here, so time a job spends waiting in the queue does not use it
    // up.
    const Watch watch{Clock::now() + limits.maxTime, cancel};
    bool ok = false;
    switch (formatOf(bytes)) {
    case Format::Png:
        ok = decodePng(bytes.data(), bytes.size(), limits, watch, result.image, result.error);
        break;
    case Format::Jpeg: {
        // Lives in this frame, outside the one longjmp returns to, so its memory is released
        // normally even when decodeJpeg() fails.
        std::vector<JSAMPLE> cmykRow;
        ok = decodeJpeg(bytes.data(), bytes.size(), limits, watch, result.image, result.error,
                        cmykRow);
    } break;
    case Format::Gif:
        ok = decodeGif(bytes.data(), bytes.size(), limits, watch, result.image, result.error);
        break;
    case Format::Unknown:
        result.error = "not a PNG, JPEG or GIF picture";
        break;
    }
    // Callers test the image and use the error text only for the log, so a failed decode must
    // never leave pixels behind.
    if (!ok)
        result.image = QImage();
    return result;
}

std::uint64_t decodeCount() {
    return decodes.load(std::memory_order_relaxed);
}

// ---- The decoder's threads

struct Job {
    QByteArray bytes;
    /// The size of bytes not copied because they were over the limit.
    std::size_t uncopied = 0;
    Limits limits;
    std::function<void(QImage)> done;
    QPointer<QObject> context;
    // A QPointer is null both when no context was given and when the context has been destroyed.
    // This flag tells them apart: the first still gets its callback, the second does not.
    bool hasContext = false;
    std::atomic<bool> cancelled{false};
};

namespace {

void logRefusal(const Result& result, std::size_t size) {
    QLOG_ERROR("picture of %zu bytes not shown: %s", size, result.error.c_str());
}

/// At most two threads: a picture that takes its whole time allowance holds up only half the
/// decoding. A thread ends once nothing is queued and a new one starts with the next picture, so
/// no decoder thread outlives the pictures it was started for (an idle one would still be there
/// when libraries are loaded later, and at exit).
class Pool {
  public:
    static Pool& instance() {
        static Pool pool;
        return pool;
    }

    /// False once shut down. An urgent job (one the UI thread waits for) goes before the rest.
    bool enqueue(Ticket job, bool urgent = false) {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return false;
        if (!started_) {
            started_ = true;
            // The main loop is bound to its thread before any worker posts to it.
            RunLoop::main();
            // The routine runs as the application object is destroyed, which joins the threads at
            // that point. Without an application object, stopping is left to an explicit
            // shutdown() or to the destructor of the Pool.
            if (QCoreApplication::instance())
                qAddPostRoutine([] { PictureDecoder::shutdown(); });
        }
        // Urgent means next in line: a running decode is not interrupted, so with both threads
        // busy the job waits for one of them. Of two urgent jobs the later one goes first.
        if (urgent)
            queue_.push_front(std::move(job));
        else
            queue_.push_back(std::move(job));
        reap();
        // A thread already counted as busy looks at the queue again before it ends, so no new one
        // is needed at the limit. The new thread stops at the mutex held here and sees neither the
        // queue nor its Worker half set up.
        if (busy_ < kThreads) {
            ++busy_;
            workers_.emplace_back();
            Worker& worker = workers_.back();
            worker.thread = std::thread([this, &worker] { work(worker); });
        }
        return true;
    }

    void stop() {
        // The list is taken out under the lock and joined outside it, because a worker needs the
        // mutex to finish; joining with it held would deadlock. A second call finds an empty list
        // and does nothing, so shutdown() followed by the destructor is fine.
        std::list<Worker> workers;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            for (auto& job : queue_)
                job->cancelled = true;
            queue_.clear();
            // Running jobs are only flagged. Their decoders notice it at the next check, which
            // keeps the joins short, and each worker removes its own entry from running_.
            for (auto& job : running_)
                job->cancelled = true;
            workers.swap(workers_);
        }
        for (auto& w : workers)
            w.thread.join();
    }

    ~Pool() { stop(); }

  private:
    static constexpr int kThreads = 2;

    struct Worker {
        std::thread thread;
        bool finished = false;
    };

    /// Joins the threads that have ended (under the lock; they take it no more).
    void reap() {
        for (auto it = workers_.begin(); it != workers_.end();)
            if (it->finished) {
                // finished is set as the last act under the mutex, so this join waits at most for
                // the thread's return.
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
    }

    void work(Worker& self) {
        for (;;) {
            Ticket job;
            {
                std::lock_guard lock(mutex_);
                // The test for an empty queue and the lowering of busy_ share one lock. A job
                // queued just before is seen here, and one queued just after finds the lower count
                // and starts a new thread, so none is stranded.
                if (stopped_ || queue_.empty()) {
                    self.finished = true;
                    --busy_;
                    return;
                }
                job = std::move(queue_.front());
                queue_.pop_front();
                if (job->cancelled)
                    continue;
                // The shared pointer stays in this list during the decode, which runs without the
                // lock, so that stop() can reach the job and cancel it.
                running_.push_back(job);
            }
            const auto* data = reinterpret_cast<const std::uint8_t*>(job->bytes.constData());
            Result result;
            if (job->uncopied)
                result.error = std::to_string(job->uncopied) + " bytes is more than " +
                               std::to_string(job->limits.maxBytes);
            else
                result = decode(std::span(data, std::size_t(job->bytes.size())), job->limits,
                                &job->cancelled);
            // A cancelled decode is not logged as a refusal, since nothing was wrong with the
            // picture.
            if (result.image.isNull() && !job->cancelled)
                logRefusal(result, job->uncopied ? job->uncopied : std::size_t(job->bytes.size()));
            job->bytes = QByteArray(); // the encoded bytes are not needed any more
            std::lock_guard lock(mutex_);
            // The entry is certain to be there: this worker added it and nothing else removes
            // entries from running_.
            running_.erase(std::find(running_.begin(), running_.end(), job));
            // Posted under the lock, so that nothing is posted once stop() has begun (the main
            // loop may be going away with the app).
            if (stopped_ || job->cancelled)
                continue;
            // A picture that failed to decode is posted as well, so done is called with a null
            // image and can react to it. The flag is tested again when the task runs, as the job
            // may have been cancelled while it waited in the main loop.
            RunLoop::main().post([job, image = std::move(result.image)]() mutable {
                // On the main thread: the context is looked at where it lives.
                if (job->cancelled || (job->hasContext && !job->context))
                    return;
                // Moved out of the job so that what the callback captured is released after the
                // call, even if the caller keeps the ticket.
                auto done = std::move(job->done);
                if (done)
                    done(std::move(image));
            });
        }
    }

    std::mutex mutex_;
    std::deque<Ticket> queue_;
    std::vector<Ticket> running_;
    // A list, because each thread holds a reference to its own Worker; erasing others or swapping
    // the whole list in stop() does not move the elements.
    std::list<Worker> workers_;
    int busy_ = 0;
    bool stopped_ = false;
    bool started_ = false;
};

} // namespace

namespace {

Ticket queue(QByteArray bytes, std::size_t uncopied, QObject* context,
             std::function<void(QImage)> done, Limits limits) {
    auto job = std::make_shared<Job>();
    job->bytes = std::move(bytes);
    job->uncopied = uncopied;
    job->limits = limits;
    job->done = std::move(done);
    job->context = context;
    job->hasContext = context != nullptr;
    // The ticket is returned in this case too, already cancelled, and done is never called.
    if (!Pool::instance().enqueue(job))
        job->cancelled = true; // the app is on its way out: nothing is shown any more
    return job;
}

} // namespace

Ticket decodeLater(QByteArray bytes, QObject* context, std::function<void(QImage)> done,
                   Limits limits) {
    return queue(std::move(bytes), 0, context, std::move(done), limits);
}

Ticket decodeLater(std::span<const std::uint8_t> bytes, QObject* context,
                   std::function<void(QImage)> done, Limits limits) {
    // Too many bytes are not copied just to be refused. Only their count goes into the queue, and
    // the worker logs the refusal and delivers a null image, so the caller sees the same course as
    // for any other bad picture.
    if (bytes.size() > limits.maxBytes)
        return queue(QByteArray(), bytes.size(), context, std::move(done), limits);
    // A deep copy, since a span does not own its bytes and the decode happens after this call has
    // returned.
    return queue(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size())),
                 0, context, std::move(done), limits);
}

// Works at each stage: a queued job is dropped when a worker takes it, a running one stops at its
// next check, and a finished one has its callback skipped. An empty ticket is ignored.
void cancel(const Ticket& ticket) {
    if (ticket)
        ticket->cancelled = true;
}

QImage decodeAndWait(std::span<const std::uint8_t> bytes, const Limits& limits) {
    if (bytes.empty())
        return {};
    RunLoop& loop = RunLoop::main();
    // Off the loop thread nothing has to stay responsive, so the decode runs right here and does
    // not take a place in the queue.
    if (!loop.isLoopThread()) {
        Result result = decode(bytes, limits);
        if (result.image.isNull())
            logRefusal(result, bytes.size());
        return std::move(result.image);
    }
    // The bytes stay the caller's: this waits until the decode has ended, whatever its end.
    struct Shared {
        std::atomic<bool> ended{false};
        QImage image;
    };
    auto shared = std::make_shared<Shared>();
    auto job = std::make_shared<Job>();
    // Wraps the caller's memory without copying it, unlike decodeLater().
    job->bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size()));
    job->limits = limits;
    job->done = [shared](QImage image) {
        shared->image = std::move(image);
        shared->ended = true;
    };
    // After shutdown the pool takes no jobs, so the picture is decoded on this thread and the
    // caller still gets it, at the price of blocking for up to maxTime.
    if (!Pool::instance().enqueue(job, true)) {
        Result result = decode(bytes, limits);
        if (result.image.isNull())
            logRefusal(result, bytes.size());
        return std::move(result.image);
    }
    loop.waitFor([&] { return shared->ended.load() || job->cancelled.load(); });
    // A cancelled job (the decoder shutting down) may still be reading the bytes; the pool's
    // threads are joined by then, since only shutdown cancels a job nobody else holds.
    return std::move(shared->image);
}

// From here on the pool stays stopped: decodeLater() returns cancelled tickets and decodeAndWait()
// decodes on the calling thread. The call returns once the workers have been joined.
void shutdown() {
    Pool::instance().stop();
}

} // namespace PictureDecoder
