// Pictures from a server: PNG, JPEG and GIF decoded by their signature with the format libraries,
// pixel for pixel as written; everything else, and anything past a limit, refused whole. The
// files are written here with libpng (through Qt's built-in writer), libjpeg and giflib.

#include "FifoWatch.h"
#include "UiTestSupport.h"

#include "PictureDecoder.h"
#include "UIImage.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QThread>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes toBytes(const QByteArray& a) {
    return Bytes(a.begin(), a.end());
}

std::span<const std::uint8_t> spanOf(const Bytes& b) {
    return std::span(b.data(), b.size());
}

/// A picture with distinct pixels, so that a shifted row or a swapped channel shows.
QImage pattern(int width, int height, bool alpha) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgba((x * 37) & 255, (y * 59) & 255, ((x + y) * 13) & 255,
                                 alpha ? (x * 7 + y * 3) & 255 : 255));
    return image;
}

Bytes png(const QImage& image, bool interlaced = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png"); // Qt's PNG writer is built in, not a plugin
    if (interlaced)
        writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return toBytes(bytes);
}

enum class JpegKind { Baseline, Progressive, Gray, Cmyk };

Bytes jpeg(const QImage& source, JpegKind kind) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(source.width());
    cinfo.image_height = JDIMENSION(source.height());
    const bool gray = kind == JpegKind::Gray, cmyk = kind == JpegKind::Cmyk;
    cinfo.input_components = gray ? 1 : cmyk ? 4 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(source.width()) * 4);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            if (gray) {
                row[std::size_t(x)] = JSAMPLE(qGray(p));
            } else if (cmyk) {
                // libjpeg marks CMYK files as Adobe's, whose values are inverted: no ink
                // (C = 255 - R) is stored as 255 - C, and no black as 255.
                row[std::size_t(4 * x)] = JSAMPLE(qRed(p));
                row[std::size_t(4 * x + 1)] = JSAMPLE(qGreen(p));
                row[std::size_t(4 * x + 2)] = JSAMPLE(qBlue(p));
                row[std::size_t(4 * x + 3)] = 255;
            } else {
                row[std::size_t(3 * x)] = JSAMPLE(qRed(p));
                row[std::size_t(3 * x + 1)] = JSAMPLE(qGreen(p));
                row[std::size_t(3 * x + 2)] = JSAMPLE(qBlue(p));
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

/// A progressive JPEG with its last scan repeated: libjpeg only warns of the bogus progression
/// and decodes every copy, each a pass over the whole picture.
Bytes repeatedScans(const Bytes& progressive, int copies) {
    std::size_t lastScan = 0;
    for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xff && progressive[i + 1] == 0xda)
            lastScan = i;
    const std::size_t end = progressive.size() - 2; // the end-of-image marker
    Bytes out(progressive.begin(), progressive.begin() + std::ptrdiff_t(end));
    for (int i = 0; i < copies; ++i)
        out.insert(out.end(), progressive.begin() + std::ptrdiff_t(lastScan),
                   progressive.begin() + std::ptrdiff_t(end));
    out.push_back(0xff);
    out.push_back(0xd9);
    return out;
}

int writeToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

/// A GIF of a logical screen larger than its first frame, the frame at (left, top), with
/// colour index 0 transparent; a second frame follows, which must not be shown.
Bytes gif(int screenW, int screenH, int left, int top, int w, int h, bool interlaced) {
    Bytes out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, writeToVector, &error);
    EXPECT_NE(file, nullptr);
    EGifSetGifVersion(file, true);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(file, screenW, screenH, 2, 0, map);
    for (int frame = 0; frame < 2; ++frame) {
        const GifByteType control[4] = {1, 0, 0, 0}; // transparent index 0
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutImageDesc(file, left, top, w, h, interlaced, nullptr);
        std::vector<GifPixelType> line(static_cast<std::size_t>(w));
        // Interlaced frames are written in the same pass order they are read in.
        std::vector<int> order;
        if (interlaced) {
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < h; y += start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2)
                    order.push_back(y);
        } else {
            for (int y = 0; y < h; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            for (int x = 0; x < w; ++x)
                line[std::size_t(x)] = GifPixelType(frame == 1 ? 3 : (x + y) % 3);
            EGifPutLine(file, line.data(), w);
        }
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

QRgb gifColour(int index) {
    switch (index) {
    case 1:
        return qRgb(255, 0, 0);
    case 2:
        return qRgb(0, 255, 0);
    default:
        return qRgba(0, 0, 0, 0);
    }
}

/// Largest difference of any channel over the two pictures (255 when their sizes differ).
int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

TEST(PictureDecoder, DecodesPngJpegAndGifPixelForPixel) {
    UiTest::application();
    const QImage opaque = pattern(37, 23, false), alpha = pattern(37, 23, true);
    // JPEG loses detail: a smooth picture shows its colours and orientation all the same.
    QImage smooth(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x)
            smooth.setPixel(x, y, qRgb(x * 6, y * 10, 200 - x * 2 - y * 3));
    QImage palette = opaque.convertToFormat(QImage::Format_Indexed8);
    palette.setColor(0, qRgba(0, 0, 0, 0)); // a transparent palette entry (tRNS)
    const QImage gray = opaque.convertToFormat(QImage::Format_Grayscale8);
    const QImage deep = alpha.convertToFormat(QImage::Format_RGBA64);
    QImage grayRef(smooth.size(), QImage::Format_RGB32);
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x) {
            const int g = qGray(smooth.pixel(x, y));
            grayRef.setPixel(x, y, qRgb(g, g, g));
        }
    struct Case {
        const char* name;
        Bytes bytes;
        QImage expected;
        int tolerance;
    } cases[] = {
        {"png rgb", png(opaque), opaque, 0},
        {"png rgba", png(alpha), alpha, 0},
        {"png palette with transparency", png(palette),
         palette.convertToFormat(QImage::Format_ARGB32), 0},
        {"png gray", png(gray), gray.convertToFormat(QImage::Format_RGB32), 0},
        {"png 16 bits a channel", png(deep), alpha, 1},
        {"png interlaced", png(alpha, true), alpha, 0},
        {"jpeg baseline", jpeg(smooth, JpegKind::Baseline), smooth, 12},
        {"jpeg progressive", jpeg(smooth, JpegKind::Progressive), smooth, 12},
        {"jpeg gray", jpeg(smooth, JpegKind::Gray), grayRef, 4},
        {"jpeg cmyk", jpeg(smooth, JpegKind::Cmyk), smooth, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureDecoder::Result r = PictureDecoder::decode(spanOf(c.bytes));
        ASSERT_FALSE(r.image.isNull()) << r.error;
        EXPECT_TRUE(r.error.empty());
        EXPECT_LE(maxDifference(r.image, c.expected), c.tolerance);
    }

    // A GIF's first frame on its logical screen, transparent where the frame is not.
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "gif interlaced" : "gif");
        const Bytes bytes = gif(20, 30, 3, 5, 11, 19, interlaced);
        const PictureDecoder::Result r = PictureDecoder::decode(spanOf(bytes));
        ASSERT_FALSE(r.image.isNull()) << r.error;
        QImage expected(20, 30, QImage::Format_ARGB32);
        expected.fill(Qt::transparent);
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 11; ++x)
                expected.setPixel(3 + x, 5 + y, gifColour((x + y) % 3));
        EXPECT_EQ(maxDifference(r.image, expected), 0);
    }
}

TEST(PictureDecoder, RefusesEveryOtherFormatAndAnythingPastALimit) {
    UiTest::application();
    const auto file = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        pattern(8, 8, false).save(&buffer, "BMP");
    }
    const Bytes good = png(pattern(100, 100, false));
    const Bytes progressive = jpeg(pattern(64, 64, false), JpegKind::Progressive);
    ASSERT_FALSE(PictureDecoder::decode(spanOf(progressive)).image.isNull());
    Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    PictureDecoder::Limits fewPixels;
    fewPixels.maxPixels = 9999;
    PictureDecoder::Limits fewBytes;
    fewBytes.maxBytes = good.size() - 1;
    PictureDecoder::Limits noTime;
    noTime.maxTime = std::chrono::milliseconds(0);
    struct Case {
        const char* name;
        Bytes bytes;
        PictureDecoder::Limits limits;
        const char* error; // a part of the reason
    } cases[] = {
        {"svg",
         file("<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>"),
         {},
         "not a PNG, JPEG or GIF"},
        {"gzip (an svgz)", Bytes{0x1f, 0x8b, 8, 0, 0, 0, 0, 0}, {}, "not a PNG, JPEG or GIF"},
        {"bmp", toBytes(bmp), {}, "not a PNG, JPEG or GIF"},
        {"empty", Bytes{}, {}, "no bytes"},
        {"png cut in half", cut, {}, ""},
        {"png signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, {}, ""},
        {"jpeg marker only", Bytes{0xff, 0xd8, 0xff}, {}, ""},
        {"gif header only", file("GIF89a"), {}, ""},
        {"more pixels than allowed", good, fewPixels, "100x100 is more than 9999 pixels"},
        {"more bytes than allowed", good, fewBytes, "bytes is more than"},
        {"no time", good, noTime, "longer than the time allowed"},
        {"a JPEG scan repeated 200 times",
         repeatedScans(progressive, 200),
         {},
         "more than 64 scans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureDecoder::Result r = PictureDecoder::decode(spanOf(c.bytes), c.limits);
        EXPECT_TRUE(r.image.isNull());
        EXPECT_FALSE(r.error.empty());
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }

    // A GIF announcing a screen past the limit is refused from its header.
    PictureDecoder::Limits small;
    small.maxPixels = 100;
    const Bytes wide = gif(20, 30, 0, 0, 2, 2, false);
    EXPECT_NE(PictureDecoder::decode(spanOf(wide), small).error.find("20x30 is more than"),
              std::string::npos);
    // A cancelled decode ends at once.
    std::atomic<bool> cancelled{true};
    EXPECT_EQ(PictureDecoder::decode(spanOf(good), {}, &cancelled).error, "cancelled");
}

// An SVG naming a local picture and FIFOs as its images is never read as one: nothing it names
// is opened (if it were, the watch would see it, and would free the blocked open rather than let
// the test hang).
TEST(PictureDecoder, AnSvgNamingLocalFilesOpensNone) {
    UiTest::application();
    const auto dir =
        std::filesystem::temp_directory_path() / ("quilloras-svg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto local = dir / "local.png";
    {
        const Bytes red = png(QImage(40, 40, QImage::Format_RGB32));
        std::FILE* f = std::fopen(local.c_str(), "wb");
        std::fwrite(red.data(), 1, red.size(), f);
        std::fclose(f);
    }
    FifoWatch watch({dir / "fifo.png", dir / "fifo.svg"});
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
        "width='40' height='40'><image xlink:href='" +
        local.string() + "' width='40' height='40'/><image xlink:href='" +
        (dir / "fifo.png").string() + "' width='40' height='40'/><image xlink:href='file://" +
        (dir / "fifo.svg").string() + "' width='40' height='40'/></svg>";
    const Bytes bytes(svg.begin(), svg.end());
    EXPECT_TRUE(PictureDecoder::decode(spanOf(bytes)).image.isNull());
    EXPECT_TRUE(UIImage::imageWithData(spanOf(bytes)).isNull());
    bool delivered = false;
    QImage shown(1, 1, QImage::Format_RGB32);
    QObject context;
    PictureDecoder::decodeLater(spanOf(bytes), &context, [&](QImage image) {
        shown = std::move(image);
        delivered = true;
    });
    ASSERT_TRUE(UiTest::waitUntil([&] { return delivered; }));
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(watch.opened(), std::set<std::string>{});
    std::filesystem::remove_all(dir);
}

// Off the UI thread: the picture reaches the main loop's thread, once; a cancelled one or one
// whose context has gone never does.
TEST(PictureDecoder, DecodesLaterOnItsOwnThreadsAndDropsWhatNobodyWaitsFor) {
    UiTest::application();
    const Bytes bytes = png(pattern(300, 200, true));
    int delivered = 0;
    QImage shown;
    QObject context;
    PictureDecoder::decodeLater(spanOf(bytes), &context, [&](QImage image) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        shown = std::move(image);
        ++delivered;
    });
    auto cancelled =
        PictureDecoder::decodeLater(spanOf(bytes), &context, [&](QImage) { ++delivered; });
    PictureDecoder::cancel(cancelled);
    {
        QObject gone;
        PictureDecoder::decodeLater(spanOf(bytes), &gone, [&](QImage) { ++delivered; });
    }
    // The cancelled and the orphaned one are looked at on this thread, where they were dropped
    // before any delivery could run.
    bool last = false;
    PictureDecoder::decodeLater(spanOf(bytes), &context, [&](QImage) { last = true; });
    ASSERT_TRUE(UiTest::waitUntil([&] { return last && delivered > 0; }));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(shown.size(), QSize(300, 200));
}
