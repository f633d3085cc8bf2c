// A tone previewed from a list: the time from the tap on its row (the mouse event) to its first
// frames handed to the sound device, on the sound server through libpulse and on PortAudio
// (through ALSA's pulse plugin into the same server), beside the latency the device reports
// for the stream; and the allocations made on the sound server's real-time thread per buffer
// it is handed, counted by a malloc hook.
//
// Runs under the offscreen platform, against a loopback content server in this process that
// answers with a WAV or an MP3 tone at once, and a private PulseAudio daemon whose output is a
// null sink (a device clocked in real time, with no sound card).

#include "CatalogueReplies.h"
#include "CatalogueServer.h"
#include "PulseTestServer.h"

#include "AudioModule.h"
#include "ListViewController.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"

#include "AudioDevice.h"
#include "Directories.h"
#include "Log.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UITableView.h"
#include "UIView.h"
#include "UIWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>
#include <pulse/stream.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

// --- counting on the device's real-time thread ------------------------------------------------

namespace {

std::atomic<std::int64_t> firstFramesAt{0}; // steady clock, ns; 0 until the first frames
std::atomic<pthread_t> mainThread{0};
std::atomic<pthread_t> writerThread{0};   // the last thread but the main one to write a buffer
std::atomic<pthread_t> realTimeThread{0}; // whose allocations are counted
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> realTimeAllocations{0};
std::atomic<std::uint64_t> realTimeWrites{0};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void noteFirstFrames(void*) noexcept {
    firstFramesAt.store(nowNs());
}

bool onRealTimeThread() {
    return counting.load(std::memory_order_relaxed) &&
           pthread_equal(pthread_self(), realTimeThread.load(std::memory_order_relaxed));
}

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLORAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUILLORAS_ASAN)
constexpr bool kMallocHooked = false; // the sanitizer owns malloc in that build
#else
constexpr bool kMallocHooked = true;
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) noexcept {
    if (onRealTimeThread())
        realTimeAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) noexcept {
    if (onRealTimeThread())
        realTimeAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    if (onRealTimeThread())
        realTimeAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p) noexcept {
    __libc_free(p);
}
}
#endif

// Every buffer the backend hands to the server goes through here: counted, then passed on.
extern "C" int pa_stream_write(pa_stream* s, const void* data, std::size_t nbytes,
                               pa_free_cb_t freeCb, int64_t offset, pa_seek_mode_t seek) {
    using Write =
        int (*)(pa_stream*, const void*, std::size_t, pa_free_cb_t, int64_t, pa_seek_mode_t);
    static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pa_stream_write"));
    if (!pthread_equal(pthread_self(), mainThread.load(std::memory_order_relaxed)))
        writerThread.store(pthread_self(), std::memory_order_relaxed);
    if (onRealTimeThread())
        realTimeWrites.fetch_add(1, std::memory_order_relaxed);
    return real(s, data, nbytes, freeCb, offset, seek);
}

namespace {

// --- the rig --------------------------------------------------------------------------------

std::string soundFile(const std::filesystem::path& path, int format, double seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        std::abort();
    std::vector<float> block(4096 * 2);
    const auto frames = std::size_t(seconds * 44100);
    for (std::size_t at = 0; at < frames; at += 4096) {
        for (std::size_t i = 0; i < 4096; ++i)
            block[2 * i] = block[2 * i + 1] =
                float(0.4 * std::sin(2 * M_PI * 440 * double(at + i) / 44100));
        sf_writef_float(f, block.data(), sf_count_t(std::min<std::size_t>(4096, frames - at)));
    }
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Silences the audio classes' progress lines (they go to standard output, where the results
/// go) while it lives.
struct Quiet {
    int saved;
    Quiet() {
        std::fflush(stdout);
        saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
};

void spinUntil(const std::function<bool()>& condition, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct Environment {
    Environment() {
        static int argc = 1;
        static char name[] = "preview_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        mainThread.store(pthread_self());
        char pattern[] = "/tmp/quilloras-preview-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        root = pattern;
        for (const char* sub : {"documents", "temporary", "pictures"})
            std::filesystem::create_directories(root / sub);
        Directories::redirect(root / "documents", root / "temporary", root / "pictures");

        if (!sound.ok()) {
            std::fprintf(stderr, "preview_bench: %s\n", sound.error().c_str());
            std::exit(1);
        }
        sound.exportEnvironment();
        clock = sound.clock(PulseTestServer::sinkName);
        // PortAudio's default ALSA device is the same server, through ALSA's pulse plugin.
        const auto alsa = root / "asound.conf";
        std::ofstream(alsa) << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
        ::setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);

        app = new QApplication(argc, argv); // kept to the end: Qt's objects go with the process
        UIApplication::setUp(*app);
        Log::setEnabled(false);
        UIView::setAnimationsEnabled(false);

        wav = soundFile(root / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3);
        mp3 = soundFile(root / "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 3);
        soundFile(root / "documents" / "sound-loop.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1);
        server.on(0, replies::initial({{1, "Ringtones", 7}}));
        server.on(4, replies::tonePage({{"wav", "A WAV tone"}, {"mp3", "An MP3 tone"}}));
        server.on(2, [this](const ReceivedRequest& r) {
            return replies::toneDownload(r.param("imageid") == "mp3" ? mp3 : wav);
        });
        Properties::sharedInstance().updatePropertiesFrom({{"104", server.baseUrl()}});

        AudioDeviceBackend::useVirtual(); // the launch makes no sound
        window = std::make_unique<UIWindow>();
        delegate = std::make_shared<QuillorasAppDelegate>(window.get());
        delegate->applicationDidFinishLaunching();
        auto& nav = *delegate->navController();
        spinUntil([&] {
            auto* top = dynamic_cast<ListViewController*>(nav.topViewController());
            return top && !nav.isInTransition() &&
                   top->uiTableView()->numberOfRowsInSection(0) == 1;
        });
        spinUntil([] { return false; }, 50); // laid out and painted
        auto* rootList = dynamic_cast<ListViewController*>(nav.topViewController());
        if (!rootList) {
            std::fprintf(stderr, "preview_bench: the main menu did not appear\n");
            std::exit(1);
        }
        tap(*rootList->uiTableView(), 0);
        spinUntil([&] {
            auto* top = dynamic_cast<ListViewController*>(nav.topViewController());
            return nav.viewControllers().size() == 2 && top && !nav.isInTransition() &&
                   top->uiTableView()->numberOfRowsInSection(0) == 2;
        });
        spinUntil([] { return false; }, 50);
        list = dynamic_cast<ListViewController*>(nav.topViewController());
        if (!list || nav.viewControllers().size() != 2) {
            std::fprintf(stderr, "preview_bench: the tone category did not open\n");
            std::exit(1);
        }
    }
    ~Environment() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    static void tap(UITableView& table, int row) {
        const QRect rect = table.rectForRowAtIndexPath({0, row});
        const QPoint at(rect.center().x(), rect.center().y() - table.contentOffset());
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
    }

    std::filesystem::path root;
    PulseTestServer sound;
    std::unique_ptr<PulseTestServer::Stream> clock;
    QApplication* app = nullptr;
    std::string wav, mp3;
    CatalogueServer server;
    std::unique_ptr<UIWindow> window;
    std::shared_ptr<QuillorasAppDelegate> delegate;
    ListViewController* list = nullptr;
};

Environment& environment() {
    static Environment env;
    return env;
}

/// Switches the device backend and watches it; the list screen plays through it from now on.
void use(bool soundServer) {
    if (soundServer)
        AudioDeviceBackend::useSoundServer();
    else
        AudioDeviceBackend::usePortAudio();
    AudioDeviceBackend::current()->observeFirstFrames(noteFirstFrames, nullptr);
}

// --- tap to first frame ---------------------------------------------------------------------

/// Taps the row and waits for its first frames at the device: the time since the tap, in
/// seconds, or a negative number when none came.
double tapAndWait(Environment& env, int row) {
    firstFramesAt.store(0);
    const std::int64_t tapped = nowNs();
    Environment::tap(*env.list->uiTableView(), row);
    spinUntil([] { return firstFramesAt.load() != 0; });
    const std::int64_t at = firstFramesAt.load();
    return at == 0 ? -1.0 : double(at - tapped) * 1e-9;
}

void stop(AudioModule& module) {
    module.stopAllAudio();
    spinUntil([&] { return !module.isRunning(); }, 1000);
}

void tapToFirstFrame(benchmark::State& state, bool soundServer, int row) {
    Environment& env = environment();
    Quiet quiet;
    use(soundServer);
    AudioModule& module = env.delegate->audioModule();
    // The first tap opens the device library (PortAudio's start-up, the server's connection):
    // a launch cost, not a preview's.
    tapAndWait(env, row);
    stop(module);
    double latencySum = 0;
    int latencies = 0;
    for (auto _ : state) {
        const double seconds = tapAndWait(env, row);
        if (seconds < 0) {
            state.SkipWithError("no frames reached the device");
            break;
        }
        state.SetIterationTime(seconds);
        auto backend = AudioDeviceBackend::current();
        spinUntil([&] { return backend->reportedOutputLatency() > 0; }, 1000);
        if (backend->reportedOutputLatency() > 0) {
            latencySum += backend->reportedOutputLatency();
            ++latencies;
        }
        stop(module);
    }
    if (latencies)
        state.counters["reported_latency_ms"] = 1000.0 * latencySum / latencies;
}

void BM_TapToFirstFrame_SoundServer_Wav(benchmark::State& state) {
    tapToFirstFrame(state, true, 0);
}
void BM_TapToFirstFrame_SoundServer_Mp3(benchmark::State& state) {
    tapToFirstFrame(state, true, 1);
}
void BM_TapToFirstFrame_PortAudio_Wav(benchmark::State& state) {
    tapToFirstFrame(state, false, 0);
}
void BM_TapToFirstFrame_PortAudio_Mp3(benchmark::State& state) {
    tapToFirstFrame(state, false, 1);
}
BENCHMARK(BM_TapToFirstFrame_SoundServer_Wav)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TapToFirstFrame_SoundServer_Mp3)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TapToFirstFrame_PortAudio_Wav)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TapToFirstFrame_PortAudio_Mp3)
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

// --- allocations on the real-time thread ----------------------------------------------------

void BM_SoundServerRealTimeAllocations(benchmark::State& state) {
    Environment& env = environment();
    if (!kMallocHooked) {
        state.SkipWithError("malloc belongs to the sanitizer in this build");
        return;
    }
    Quiet quiet;
    use(true);
    AudioModule& module = env.delegate->audioModule();
    const std::string loop = (env.root / "documents" / "sound-loop.wav").string();
    for (auto _ : state) {
        firstFramesAt.store(0);
        module.playFile(loop); // "sound" in its name: it loops
        spinUntil([] { return firstFramesAt.load() != 0; });
        // Past the start (the stream's first requests, the latency asked once): the steady state,
        // on the thread that feeds the server.
        spinUntil([] { return false; }, 300);
        realTimeThread.store(writerThread.load());
        const std::uint64_t allocationsBefore = realTimeAllocations.load();
        const std::uint64_t writesBefore = realTimeWrites.load();
        counting.store(true);
        spinUntil([] { return false; }, 2000);
        counting.store(false);
        const auto allocations = double(realTimeAllocations.load() - allocationsBefore);
        const auto writes = double(realTimeWrites.load() - writesBefore);
        module.stopAllAudio();
        state.counters["allocations"] = allocations;
        state.counters["buffers"] = writes;
        state.counters["allocations_per_buffer"] = writes > 0 ? allocations / writes : -1;
    }
}
BENCHMARK(BM_SoundServerRealTimeAllocations)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The sound server refuses to run as root, and talks to a client of another user only
    // through its socket, without the shared memory a desktop's applications use. As on a
    // desktop, both run as one user here: an unprivileged one when started as root.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0) {
            std::fprintf(stderr, "preview_bench: can't leave root for the user nobody\n");
            return 1;
        }
        ::setenv("HOME", "/tmp", 1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
