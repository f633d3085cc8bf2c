// Audio: allocations per buffer cycle over a minute of virtual playback and recording, the
// time from playFile to the first frame at the device, and the CPU one second of MP3 and MIDI
// playback costs. Everything runs on the virtual device, driven as fast as it will go.
#include "AudioModule.h"

#include "MallocCounter.h"

#include "AudioDevice.h"
#include "VirtualAudioDevice.h"

#include "Directories.h"
#include "Log.h"
#include "PlainRunLoop.h"

#ifdef QUILLORAS_BENCH_QT_RUN_LOOP
#include "QtRunLoop.h"

#include <QCoreApplication>
#endif

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>
#include <vector>

// --- counting allocator -------------------------------------------------------------------

namespace {
// Every thread's allocations, below malloc (MallocCounter), from the start of the program.
[[maybe_unused]] const bool kCountingAll = (MallocCounter::countAllThreads(true), true);
// A running total for the whole process, so a benchmark takes it before and after a stretch and
// uses the difference.
std::uint64_t allocations() {
    return MallocCounter::count();
}
} // namespace

namespace {

// --- fixtures -----------------------------------------------------------------------------

struct Fixtures {
    std::filesystem::path dir;
    std::string wavLoop, mp3, midi;

    // The process id in the folder's name keeps two runs at once apart. Directories is redirected
    // here, so a benchmark must call fixtures() before it makes a module that writes files.
    Fixtures() {
        dir = std::filesystem::temp_directory_path() /
              ("quilloras audio bench " + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "tmp");
        Directories::redirect(dir, dir / "tmp");
        wavLoop = (dir / "sound-loop.wav").string();
        mp3 = (dir / "test.mp3").string();
        // The MIDI data gets an .mp3 name, so the extension does not tell the two ten-second
        // fixtures apart.
        midi = (dir / "tone.mp3").string();
        // 88,200 frames are two seconds, so a minute of playback goes through this loop 30 times.
        write(wavLoop, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 2);
        write(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 44100 * 10);
        writeMidi(midi);
    }
    ~Fixtures() { std::filesystem::remove_all(dir); }

    static void write(const std::string& path, int format, int rate, int channels,
                      std::size_t frames) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!f) {
            std::fprintf(stderr, "can't write %s: %s\n", path.c_str(), sf_strerror(nullptr));
            std::exit(1);
        }
        std::vector<float> block(std::size_t(4096) * channels);
        // The sine is computed from at + i, so its phase runs on across blocks. The last block is
        // cut short: 88,200 frames are 21 full blocks and one of 2,184 frames.
        for (std::size_t at = 0; at < frames; at += 4096) {
            for (std::size_t i = 0; i < 4096; ++i)
                for (int c = 0; c < channels; ++c)
                    block[i * channels + c] =
                        float(0.4 * std::sin(2 * M_PI * 440 * double(at + i) / rate));
            sf_writef_float(f, block.data(), sf_count_t(std::min<std::size_t>(4096, frames - at)));
        }
        sf_close(f);
    }

    /// About ten seconds of three-note chords, a new one every quarter second.
    static void writeMidi(const std::string& path) {
        // Time is in ticks, 96 to the quarter note. With no tempo event the MIDI default of half a
        // second per quarter note holds, so the 0x30 (48 ticks) below is a quarter second and 40
        // chords last ten seconds.
        std::vector<unsigned char> track = {0x00, 0xC0, 0x00};
        for (int i = 0; i < 40; ++i) {
            // Roots run from 48 to 71 (48, 53, 58, 63, 68, 49 and so on), so the highest note,
            // root + 7, is at most 78 and fits MIDI's seven-bit data bytes.
            const unsigned char root = static_cast<unsigned char>(48 + (i * 5) % 24);
            for (unsigned char n :
                 {root, static_cast<unsigned char>(root + 4), static_cast<unsigned char>(root + 7)})
                track.insert(track.end(), {0x00, 0x90, n, 90});
            // Only the first release carries the waiting time; the other two follow at delta zero,
            // so the chord ends as one and the next starts at once.
            track.insert(track.end(), {0x30, 0x80, root, 0});
            track.insert(track.end(), {0x00, 0x80, static_cast<unsigned char>(root + 4), 0});
            track.insert(track.end(), {0x00, 0x80, static_cast<unsigned char>(root + 7), 0});
        }
        track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
        std::vector<unsigned char> out = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                                          0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
        // Taken after the end-of-track event is appended, because the length must include it: 3 +
        // 40 * 24 + 4 = 967 bytes, written high byte first as 00 00 03 C7.
        const auto size = std::uint32_t(track.size());
        out.insert(out.end(),
                   {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                    static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)});
        out.insert(out.end(), track.begin(), track.end());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    }
};

// Built on the first call and shared by the benchmarks after that; the folder is removed when the
// program exits.
Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// Make a Rig before the AudioModule that is to run on it. The loop's ownership moves to RunLoop,
// so the pointer kept here is only borrowed and must not be used once another main loop is set.
struct Rig {
    PlainRunLoop* loop;
    VirtualAudioDevice* device;
    Rig() {
        auto l = std::make_unique<PlainRunLoop>();
        loop = l.get();
        RunLoop::setMain(std::move(l));
        device = &AudioDeviceBackend::useVirtual();
    }
};

/// Silences the classes' progress lines (they go to standard output) while it lives.
struct Quiet {
    int saved;
    Quiet() {
        // Text already buffered must go out before descriptor 1 is switched, or it would be lost
        // to /dev/null.
        std::fflush(stdout);
        saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
        Log::setEnabled(false);
    }
    ~Quiet() {
        // Flushed while descriptor 1 still points to /dev/null; otherwise the silenced lines left
        // in the buffer would turn up in the benchmark's report.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        Log::setEnabled(true);
    }
};

// Covers every thread of the process, so work done off the calling thread is included.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

constexpr UInt32 kDeviceBlock = 512;

// --- allocations per buffer cycle ---------------------------------------------------------

void BM_PlaybackAllocationsPerMinute(benchmark::State& state) {
    Fixtures& f = fixtures();
    Quiet quiet;
    for (auto _ : state) {
        Rig rig;
        AudioModule module;
        module.playFile(f.wavLoop); // loops: "sound" in its name
        std::vector<float> out(kDeviceBlock * 2);
        // Warm up: the first cycles fill the loop's and the device's reusable storage.
        for (int i = 0; i < 100; ++i) {
            // Each pull is followed by a drain, so that the callbacks it causes run before the
            // next pull. 100 blocks of 512 are 51,200 frames, between 11 and 12 buffers of 4,410.
            rig.device->pullOutput(out.data(), kDeviceBlock);
            rig.loop->drain();
        }
        const std::uint64_t before = allocations();
        const std::uint64_t frames = 60 * 44100;
        // Whole blocks only: 5,168 pulls give 2,646,016 frames, 16 more than the minute. The cycle
        // count below uses the exact minute, which makes 600.
        for (std::uint64_t done = 0; done < frames; done += kDeviceBlock) {
            rig.device->pullOutput(out.data(), kDeviceBlock);
            rig.loop->drain();
        }
        // Read before stopAllAudio() and before the counters are filled, so neither adds to the
        // figure.
        const std::uint64_t made = allocations() - before;
        module.stopAllAudio();
        // Buffers of 35280 bytes: 4410 frames of float stereo, a tenth of a second each.
        const double cycles = double(frames) / 4410.0;
        state.counters["allocations"] = double(made);
        state.counters["buffer_cycles"] = cycles;
        state.counters["allocations_per_cycle"] = double(made) / cycles;
    }
}
// One pass is already a minute of audio, and a second would only overwrite the counters.
BENCHMARK(BM_PlaybackAllocationsPerMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecordingAllocationsPerMinute(benchmark::State& state) {
    fixtures();
    Quiet quiet;
    for (auto _ : state) {
        Rig rig;
        AudioModule module;
        module.recordToFile("recordedFile.wav");
        std::vector<float> in(400, 0.25f);
        for (int i = 0; i < 100; ++i) {
            rig.device->pushInput(in.data(), 400);
            rig.loop->drain();
        }
        const std::uint64_t before = allocations();
        const std::uint64_t frames = 60 * 8000;
        for (std::uint64_t done = 0; done < frames; done += 400) {
            rig.device->pushInput(in.data(), 400);
            rig.loop->drain();
        }
        const std::uint64_t made = allocations() - before;
        module.stopAllAudio();
        const double cycles = double(frames) / 801.0; // 1602-byte buffers
        state.counters["allocations"] = double(made);
        state.counters["buffer_cycles"] = cycles;
        state.counters["allocations_per_cycle"] = double(made) / cycles;
    }
}
BENCHMARK(BM_RecordingAllocationsPerMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef QUILLORAS_BENCH_QT_RUN_LOOP
// The same playback on the app's own loop: buffer callbacks posted to QtRunLoop and delivered
// by the Qt event loop, as in the app. MP3 through libsndfile, MIDI through FluidSynth. The
// buffers are counted over eight seconds of the tone while it plays (both fixtures are ten
// seconds long); what the tone's end costs (the queue stopping, its listeners told, the
// notification posted) happens once per tone and is counted apart. allocations_per_cycle is the
// loop thread's, which pulls the device and fills the buffers (the real-time path); every
// thread's is beside it, the MIDI renderer's among them (its synthesiser's effects take a team
// of one from libgomp for every run of blocks between two events).
void qtLoopPlayback(benchmark::State& state, const std::string& path) {
    fixtures();
    Quiet quiet;
    static int argc = 1;
    static char name[] = "audio_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    for (auto _ : state) {
        RunLoop::setMain(std::make_unique<QtRunLoop>());
        VirtualAudioDevice& device = AudioDeviceBackend::useVirtual();
        AudioModule module;
        module.playFile(path);
        std::vector<float> out(kDeviceBlock * 2);
        std::uint64_t frames = 0;
        const auto step = [&] {
            const UInt32 got = device.pullOutput(out.data(), kDeviceBlock);
            QCoreApplication::processEvents();
            frames += got;
            return got > 0;
        };
        for (int i = 0; i < 100 && step(); ++i) {
        }
        const std::uint64_t before = allocations();
        const std::uint64_t loopBefore = MallocCounter::thisThreadCount();
        frames = 0;
        bool playing = true;
        while (frames < 8 * 44100 && (playing = step())) {
        }
        const std::uint64_t made = allocations() - before;
        const std::uint64_t loopMade = MallocCounter::thisThreadCount() - loopBefore;
        const double cycles = double(frames) / 4410.0; // a tenth of a second per buffer
        while (playing && frames < 60 * 44100)
            playing = step();
        module.stopAllAudio();
        QCoreApplication::processEvents();
        const std::uint64_t atEnd = allocations() - before - made;
        RunLoop::setMain(nullptr);
        state.counters["allocations"] = double(loopMade);
        state.counters["buffer_cycles"] = cycles;
        state.counters["allocations_per_cycle"] = cycles > 0 ? double(loopMade) / cycles : -1;
        state.counters["all_threads_allocations"] = double(made);
        state.counters["all_threads_allocations_per_cycle"] =
            cycles > 0 ? double(made) / cycles : -1;
        state.counters["allocations_at_tone_end"] = double(atEnd);
    }
}
void BM_QtLoopPlaybackAllocationsMp3(benchmark::State& state) {
    qtLoopPlayback(state, fixtures().mp3);
}
void BM_QtLoopPlaybackAllocationsMidi(benchmark::State& state) {
    qtLoopPlayback(state, fixtures().midi);
}
BENCHMARK(BM_QtLoopPlaybackAllocationsMp3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtLoopPlaybackAllocationsMidi)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// --- playFile to the first frame ----------------------------------------------------------

void firstFrame(benchmark::State& state, const std::string& path) {
    // Rig and module are set up once, outside the timed loop, so a pass times only playFile and
    // the first pull.
    Quiet quiet;
    Rig rig;
    AudioModule module;
    std::vector<float> out(kDeviceBlock * 2);
    for (auto _ : state) {
        module.playFile(path);
        const UInt32 got = rig.device->pullOutput(out.data(), kDeviceBlock);
        benchmark::DoNotOptimize(got);
        // Stopping and draining are left out of the time. They must still happen in each pass, so
        // that callbacks left from this tone do not run during the next one.
        state.PauseTiming();
        if (got == 0)
            state.SkipWithError("nothing reached the device");
        module.stopAllAudio();
        rig.loop->drain();
        state.ResumeTiming();
    }
}
void BM_FirstFrameWav(benchmark::State& state) {
    firstFrame(state, fixtures().wavLoop);
}
void BM_FirstFrameMp3(benchmark::State& state) {
    firstFrame(state, fixtures().mp3);
}
void BM_FirstFrameMidi(benchmark::State& state) {
    firstFrame(state, fixtures().midi);
}
BENCHMARK(BM_FirstFrameWav)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameMidi)->Unit(benchmark::kMillisecond);

// --- CPU per second of playback -----------------------------------------------------------

void cpuPerSecond(benchmark::State& state, const std::string& path) {
    // The path must name a tone that ends: with the looping WAV, isRunning() would stay true and
    // the loop would not finish.
    Quiet quiet;
    for (auto _ : state) {
        Rig rig;
        AudioModule module;
        std::vector<float> out(kDeviceBlock * 2);
        // Taken before playFile, so the cost of opening the file is spread over the tone's
        // seconds. For example, 0.05 s of CPU for ten seconds of audio gives 5 ms per second.
        const double cpuBefore = cpuSeconds();
        module.playFile(path);
        UInt64 frames = 0;
        while (module.isRunning()) {
            frames += rig.device->pullOutput(out.data(), kDeviceBlock);
            rig.loop->drain();
        }
        const double cpu = cpuSeconds() - cpuBefore;
        const double audioSeconds = double(frames) / 44100.0; // both fixtures are 44.1 kHz
        state.counters["audio_seconds"] = audioSeconds;
        state.counters["cpu_ms_per_audio_second"] = 1000.0 * cpu / audioSeconds;
    }
}
void BM_CpuPerSecondMp3(benchmark::State& state) {
    cpuPerSecond(state, fixtures().mp3);
}
void BM_CpuPerSecondMidi(benchmark::State& state) {
    cpuPerSecond(state, fixtures().midi);
}
// The counters are assigned afresh in each pass, so the figures shown are those of the third.
BENCHMARK(BM_CpuPerSecondMp3)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuPerSecondMidi)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
