// The reference server's picture replies in process, one at a time (run pinned to one core):
// a stored picture sent as it is, a personalised picture (a text drawn on it, each time a new
// one, so nothing is found among the pictures drawn before), a generated picture asked for
// again, and the codec steps a reply could take beside them.

#include "Catalogue.h"
#include "ContentService.h"
#include "Database.h"
#include "ImageCodec.h"
#include "TextPainter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <string>
#include <unistd.h>

namespace {

// The 15 KB wallpaper of the demo catalogue, a stored picture saved as PNG.
constexpr int kStoredPng = 2002;
// A stored picture saved as JPEG, and one of the generated pictures.
constexpr int kStoredJpeg = 2001;
constexpr int kGenerated = 2000005;

struct Service {
    std::filesystem::path dir;
    std::shared_ptr<const Catalogue> catalogue;
    std::unique_ptr<Database> db;
    std::unique_ptr<ContentService> service;
    std::string subscriber;

    Service() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "quilloras-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        dir = tmpl;
        std::string error;
        auto loaded = Catalogue::load(QUILLORAS_DEMO_CATALOGUE_DIR, true);
        if (!loaded)
            error = loaded.error();
        catalogue = loaded.value_or(nullptr);
        if (catalogue) {
            auto opened = Database::open(dir / "content.db");
            if (opened)
                db = std::move(opened).value();
            else
                error = opened.error();
        }
        if (!db) {
            std::fprintf(stderr, "picture_reply_bench: %s\n", error.c_str());
            std::abort();
        }
        ContentService::Options options;
        options.outbox = dir / "outbox";
        options.announceSearch = false;
        service = std::make_unique<ContentService>(catalogue, *db, options);
        subscriber =
            db->createSubscriber({.deviceId = "bench", .appId = "bench", .versionId = "1"});
    }
    ~Service() {
        service.reset();
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    /// The reply's bytes; with readKept false, a reply kept in the reply file is not read back
    /// (what a request costs the server, which sends it from there).
    std::string picture(int id, const std::string& extension, bool saving,
                        const std::string& text = {}, bool readKept = true) {
        ContentService::Params params{{"requestid", "2"},
                                      {"subscriberid", subscriber},
                                      {"imageid", std::to_string(id)},
                                      {"extension", extension},
                                      {"saving", saving ? "1" : "0"},
                                      {"credits", "3"}};
        if (!text.empty())
            params.emplace("rendertext", text);
        ContentService::Reply reply = service->handle(params);
        if (!reply.file || !readKept)
            return reply.body;
        // A stored picture's reply is kept in the service's reply file, sent from there.
        std::string kept(reply.file->size, '\0');
        if (::pread(reply.file->file->fd(), kept.data(), kept.size(), reply.file->offset) !=
            static_cast<ssize_t>(kept.size()))
            return "the kept reply could not be read";
        return kept;
    }
};

Service& service() {
    static Service s;
    return s;
}

void check(benchmark::State& state, const std::string& reply) {
    if (reply.rfind("0|", 0) != 0)
        state.SkipWithError(("not a picture: " + reply.substr(0, 120)).c_str());
}

void BM_StoredPicture(benchmark::State& state) {
    Service& s = service();
    for (auto _ : state) {
        std::string reply = s.picture(kStoredPng, ".png", true, {}, false);
        benchmark::DoNotOptimize(reply.data());
    }
    check(state, s.picture(kStoredPng, ".png", true));
}
BENCHMARK(BM_StoredPicture)->Unit(benchmark::kMicrosecond);

// The picture's file copied once: the least a reply built in memory costs.
void BM_StoredPicture_FileCopy(benchmark::State& state) {
    Service& s = service();
    const std::string* file = s.catalogue->media(s.catalogue->picture(kStoredPng)->wallpaperFile());
    for (auto _ : state) {
        std::string copy = *file;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StoredPicture_FileCopy)->Unit(benchmark::kMicrosecond);

// A new text each time, so every request draws.
void personalised(benchmark::State& state, int id, const char* extension, bool saving) {
    Service& s = service();
    check(state,
          s.picture(id, extension, saving, "warm up")); // fonts, and what is kept per picture
    static int n = 0; // never the same text twice, in any repetition
    for (auto _ : state) {
        std::string reply =
            s.picture(id, extension, saving, "Happy birthday, Anna! " + std::to_string(++n));
        benchmark::DoNotOptimize(reply.data());
    }
}

void BM_PersonalisedPicture_Png(benchmark::State& state) {
    personalised(state, kStoredPng, ".png", true);
}
BENCHMARK(BM_PersonalisedPicture_Png)->Unit(benchmark::kMicrosecond);

void BM_PersonalisedPicture_JpegPreview(benchmark::State& state) {
    personalised(state, kStoredJpeg, ".png", false);
}
BENCHMARK(BM_PersonalisedPicture_JpegPreview)->Unit(benchmark::kMicrosecond);

void BM_PersonalisedPicture_Jpeg(benchmark::State& state) {
    personalised(state, kStoredJpeg, ".jpg", true);
}
BENCHMARK(BM_PersonalisedPicture_Jpeg)->Unit(benchmark::kMicrosecond);

void BM_PersonalisedPicture_Generated(benchmark::State& state) {
    personalised(state, kGenerated, ".png", true);
}
BENCHMARK(BM_PersonalisedPicture_Generated)->Unit(benchmark::kMicrosecond);

// A generated picture asked for again: found among those drawn before.
void BM_GeneratedPicture_Again(benchmark::State& state) {
    Service& s = service();
    check(state, s.picture(kGenerated, ".png", true));
    for (auto _ : state) {
        std::string reply = s.picture(kGenerated, ".png", true);
        benchmark::DoNotOptimize(reply.data());
    }
}
BENCHMARK(BM_GeneratedPicture_Again)->Unit(benchmark::kMicrosecond);

// The steps a reply with a text would take without anything kept.
void BM_Codec_DecodePng(benchmark::State& state) {
    Service& s = service();
    const std::string* file = s.catalogue->media(s.catalogue->picture(kStoredPng)->wallpaperFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageCodec::decodePng(*file));
}
BENCHMARK(BM_Codec_DecodePng)->Unit(benchmark::kMicrosecond);

void BM_Codec_EncodePng(benchmark::State& state) {
    Service& s = service();
    const auto raster = ImageCodec::decodePng(
        *s.catalogue->media(s.catalogue->picture(kStoredPng)->wallpaperFile()));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageCodec::encodePng(*raster));
}
BENCHMARK(BM_Codec_EncodePng)->Unit(benchmark::kMicrosecond);

void BM_Codec_EncodeJpeg(benchmark::State& state) {
    Service& s = service();
    const auto raster = ImageCodec::decodePng(
        *s.catalogue->media(s.catalogue->picture(kStoredPng)->wallpaperFile()));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageCodec::encodeJpeg(*raster));
}
BENCHMARK(BM_Codec_EncodeJpeg)->Unit(benchmark::kMicrosecond);

void BM_Codec_DrawText(benchmark::State& state) {
    Service& s = service();
    const auto raster = ImageCodec::decodePng(
        *s.catalogue->media(s.catalogue->picture(kStoredPng)->wallpaperFile()));
    int n = 0;
    for (auto _ : state) {
        Raster copy = *raster;
        TextPainter::drawPersonalText(copy, "Happy birthday, Anna! " + std::to_string(++n));
        benchmark::DoNotOptimize(copy.pixels().data());
    }
}
BENCHMARK(BM_Codec_DrawText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
