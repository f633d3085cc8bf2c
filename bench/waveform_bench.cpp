// The tone maker's waveform of the user's own MP3: from choosing the file to the first strip
// that can be drawn (the first chunk summarised, its columns made) and to the whole file
// summarised, for a 5-minute song; the memory a 10-minute one takes; a cut at its far end.
#include "SoundFile.h"
#include "ToneCut.h"
#include "WaveformDecoder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kStripColumns = 320;

/// A song-like stereo MP3 (chords that change, a beat, some noise) written once per run.
std::string song(int minutes) {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/quilloras-waveform-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        std::atexit([] { std::filesystem::remove_all(dir); });
    }
    const std::string path = dir + "/song " + std::to_string(minutes) + " min.mp3";
    if (std::filesystem::exists(path))
        return path;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    // A fixed bit rate of 192 kbit/s, as a song bought or ripped is.
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    double level = 0.45;
    sf_command(f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    std::mt19937 noise(3);
    std::uniform_real_distribution<float> spread(-0.05f, 0.05f);
    std::vector<float> block(2 * 4096);
    const long total = long(minutes) * 60 * kRate;
    for (long at = 0; at < total; at += 4096) {
        const long n = std::min<long>(4096, total - at);
        for (long i = 0; i < n; ++i) {
            const double t = double(at + i) / kRate;
            const double root = 110.0 * std::pow(2.0, double(long(t / 2) % 5) / 12);
            const double beat = std::exp(-8 * std::fmod(t, 0.5));
            const double chord = std::sin(2 * M_PI * root * t) +
                                 0.6 * std::sin(2 * M_PI * root * 1.25 * t) +
                                 0.4 * std::sin(2 * M_PI * root * 1.5 * t);
            const float v = float(0.25 * chord * (0.5 + 0.5 * beat)) + spread(noise);
            block[std::size_t(i) * 2] = v;
            block[std::size_t(i) * 2 + 1] = 0.8f * v + spread(noise);
        }
        sf_writef_float(f, block.data(), n);
    }
    sf_close(f);
    return path;
}

/// Opens the file and decodes its waveform as the screen does; stops at the first strip when
/// firstOnly. Returns the seconds to the first strip and to the end.
struct Timing {
    double first = 0;
    double complete = 0;
};

Timing chooseFile(const std::string& path, bool firstOnly, benchmark::State& state) {
    const auto start = Clock::now();
    auto file = SoundFile::open(path);
    if (!file) {
        state.SkipWithError(file.error().c_str());
        return {};
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool chunk = false, done = false;
    std::string failure;
    WaveformDecoder decoder(*file, {[&](std::int64_t, double) {
                                        std::lock_guard lock(mutex);
                                        if (!chunk) {
                                            chunk = true;
                                            changed.notify_all();
                                        }
                                    },
                                    [&](const Result<void>& r) {
                                        std::lock_guard lock(mutex);
                                        done = true;
                                        if (!r)
                                            failure = r.error();
                                        changed.notify_all();
                                    }});
    decoder.start();
    Timing timing;
    const std::int64_t frames = (*file)->frames();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return chunk || done; });
    }
    // The screen's first paint: both strips' columns.
    benchmark::DoNotOptimize(decoder.waveform()->columns(0, frames, kStripColumns));
    benchmark::DoNotOptimize(decoder.waveform()->columns(0, 30 * kRate, kStripColumns));
    timing.first = std::chrono::duration<double>(Clock::now() - start).count();
    if (firstOnly)
        return timing; // the decoder is cancelled as it goes
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
    }
    if (!failure.empty())
        state.SkipWithError(failure.c_str());
    benchmark::DoNotOptimize(decoder.waveform()->columns(0, frames, kStripColumns));
    timing.complete = std::chrono::duration<double>(Clock::now() - start).count();
    return timing;
}

void BM_WaveformFirstStrip_Mp3FiveMinutes(benchmark::State& state) {
    const std::string path = song(5);
    for (auto _ : state)
        state.SetIterationTime(chooseFile(path, true, state).first);
}
BENCHMARK(BM_WaveformFirstStrip_Mp3FiveMinutes)->UseManualTime()->Iterations(9);

void BM_WaveformComplete_Mp3FiveMinutes(benchmark::State& state) {
    const std::string path = song(5);
    for (auto _ : state)
        state.SetIterationTime(chooseFile(path, false, state).complete);
}
BENCHMARK(BM_WaveformComplete_Mp3FiveMinutes)->UseManualTime()->Iterations(9);

long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

/// In a fresh process (this program run again): the peak resident memory while a 10-minute MP3
/// is opened and summarised, above what the process held just before. The sound plugin and its
/// codecs, loaded for it, count too.
int measureMemory(const std::string& path) {
    const long before = statusKib("VmRSS");
    double summaryMib = 0;
    {
        auto file = SoundFile::open(path);
        if (!file) {
            std::fprintf(stderr, "%s\n", file.error().c_str());
            return 1;
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::string failure;
        WaveformDecoder decoder(*file, {nullptr, [&](const Result<void>& r) {
                                            std::lock_guard lock(mutex);
                                            done = true;
                                            if (!r)
                                                failure = r.error();
                                            changed.notify_all();
                                        }});
        decoder.start();
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done; });
        }
        if (!failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 1;
        }
        benchmark::DoNotOptimize(decoder.waveform()->columns(0, (*file)->frames(), kStripColumns));
        summaryMib = double(decoder.waveform()->bytes()) / (1 << 20);
    }
    std::printf("%g %g\n", double(statusKib("VmHWM") - before) / 1024, summaryMib);
    return 0;
}

void BM_WaveformMemory_Mp3TenMinutes(benchmark::State& state) {
    const std::string path = song(10);
    double extraMib = -1, summaryMib = -1;
    for (auto _ : state) {
        const std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                    "' --measure-memory '" + path + "'";
        FILE* child = ::popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf %lf", &extraMib, &summaryMib) != 2)
            state.SkipWithError("the measuring process gave no figures");
        if (child)
            ::pclose(child);
    }
    state.counters["extra_mib"] = extraMib;
    state.counters["summary_mib"] = summaryMib;
}
BENCHMARK(BM_WaveformMemory_Mp3TenMinutes)->Iterations(1);

/// A 30-second tone cut from the end of the 5-minute MP3 (the decoder seeks and is run in).
void BM_ToneCutLast30Seconds_Mp3FiveMinutes(benchmark::State& state) {
    auto file = SoundFile::open(song(5));
    if (!file) {
        state.SkipWithError(file.error().c_str());
        return;
    }
    const std::int64_t end = (*file)->frames();
    for (auto _ : state) {
        auto tone = ToneCut::wave(**file, {end - 30 * kRate, end, true, true});
        if (!tone)
            state.SkipWithError(tone.error().c_str());
        benchmark::DoNotOptimize(tone);
    }
}
BENCHMARK(BM_ToneCutLast30Seconds_Mp3FiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--measure-memory")
        return measureMemory(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
