// Decoding a server's pictures: PictureDecoder (the format libraries by the bytes' signature,
// within limits) beside the toolkit's own loader of the same bytes (QImage::loadFromData, which
// asks every image plugin), for the pictures the app shows: a category row's thumbnail and a
// wallpaper of the demo catalogue, and the same wallpaper as JPEG and as GIF. Both sides run on
// the calling thread; the decoder threads' hand-over is not counted on either side.

#include "PictureDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

QByteArray readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

int writeGif(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

/// The toolkit writes no GIF: giflib does, from the picture reduced to 256 colours.
QByteArray gifOf(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_Indexed8);
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeGif, &error);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < image.colorCount() && i < 256; ++i) {
        const QRgb c = image.color(i);
        colours[std::size_t(i)] = {GifByteType(qRed(c)), GifByteType(qGreen(c)),
                                   GifByteType(qBlue(c))};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr);
    for (int y = 0; y < image.height(); ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(image.constScanLine(y)), image.width());
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

QByteArray encoded(const QByteArray& png, const char* format) {
    const QImage image = QImage::fromData(png);
    if (format == std::string("gif"))
        return gifOf(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct Pictures {
    QByteArray thumbnail, wallpaper, jpeg, gif;
};

const Pictures& pictures() {
    static const Pictures p = [] {
        const std::string dir = QUILLORAS_DEMO_CATALOGUE_DIR "/pictures/";
        Pictures out;
        out.thumbnail = readFile(dir + "candy-stripes-thumb.png");
        out.wallpaper = readFile(dir + "candy-stripes-320x480.png");
        out.jpeg = encoded(out.wallpaper, "jpg");
        out.gif = encoded(out.wallpaper, "gif");
        return out;
    }();
    return p;
}

const QByteArray& picture(int which) {
    const Pictures& p = pictures();
    switch (which) {
    case 0:
        return p.thumbnail;
    case 1:
        return p.wallpaper;
    case 2:
        return p.jpeg;
    default:
        return p.gif;
    }
}

void BM_PictureDecoder(benchmark::State& state) {
    const QByteArray& bytes = picture(int(state.range(0)));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    for (auto _ : state) {
        PictureDecoder::Result r = PictureDecoder::decode(std::span(data, std::size_t(bytes.size())));
        if (r.image.isNull())
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.image.constBits());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

void BM_QtLoader(benchmark::State& state) {
    const QByteArray& bytes = picture(int(state.range(0)));
    for (auto _ : state) {
        QImage image;
        if (!image.loadFromData(bytes))
            state.SkipWithError("the toolkit did not decode it");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

// 0 thumbnail PNG, 1 wallpaper PNG, 2 wallpaper JPEG, 3 wallpaper GIF.
BENCHMARK(BM_PictureDecoder)->DenseRange(0, 3);
BENCHMARK(BM_QtLoader)->DenseRange(0, 3);

} // namespace

int main(int argc, char** argv) {
    // The toolkit's loader needs an application object for its plugins; no window is shown.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
