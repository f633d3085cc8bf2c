// The reference server's personal text: drawing a 40-character text on a 320 x 480 wallpaper,
// beside encoding the same picture as PNG without text (the work every picture download does
// anyway). Goal: the text costs at most as much as the encoding.

#include "Artwork.h"
#include "ImageCodec.h"
#include "TextPainter.h"

#include <benchmark/benchmark.h>

namespace {

Raster wallpaper() {
    Art art;
    art.pattern = "stripes";
    art.from = Rgb{255, 64, 144};
    art.to = Rgb{255, 240, 248};
    art.seed = 23;
    return Artwork::draw(art, 320, 480);
}

// 40 characters each.
const char* const kLatin = "Happy birthday, Anna! Lots of love, Zoe.";
const char* const kMixed = "Zo\xc3\xab, \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
                           "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xe3\x81\x93\xe3\x82\x93\xe3\x81"
                           "\xab\xe3\x81\xa1\xe3\x81\xaf \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8"
                           "\xa7 ok \xf0\x9f\x8e\x89 Gr\xc3\xbc\xc3\x9f" "e";

void drawText(benchmark::State& state, const char* text) {
    const Raster plain = wallpaper();
    Raster warm = plain; // the first drawing loads the fonts
    TextPainter::drawPersonalText(warm, text);
    for (auto _ : state) {
        Raster picture = plain;
        TextPainter::drawPersonalText(picture, text);
        benchmark::DoNotOptimize(picture.pixels().data());
    }
}

void BM_DrawFortyCharacters_Latin(benchmark::State& state) {
    drawText(state, kLatin);
}
BENCHMARK(BM_DrawFortyCharacters_Latin)->Unit(benchmark::kMicrosecond);

void BM_DrawFortyCharacters_SixScripts(benchmark::State& state) {
    drawText(state, kMixed);
}
BENCHMARK(BM_DrawFortyCharacters_SixScripts)->Unit(benchmark::kMicrosecond);

void BM_EncodePngWithoutText(benchmark::State& state) {
    const Raster plain = wallpaper();
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageCodec::encodePng(plain));
}
BENCHMARK(BM_EncodePngWithoutText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
