// The app's launch as main() runs it, with a probe that reports when things happen, for the
// whole-process measurements of scripts/bench (run under /usr/bin/time -v):
//
//   launch_probe launch          process start to the root list painted
//   launch_probe browse ID       then opens category ID and scrolls through all of it
//   launch_probe churn N         then opens and closes the same screens N times
//   launch_probe play SECONDS    then taps the first tone of a category and, while it plays on
//                                a virtual sound card driven in real time, measures the UI
//                                thread's CPU time and allocations (malloc, calloc, realloc)
//   launch_probe idle SECONDS    then, one second after the paint, sits idle with the root list
//                                showing and counts the UI thread's wake-ups (voluntary context
//                                switches); those of that first second are reported apart
//
// The content server is $QUILLORAS_BENCH_SERVER (its catalogue URL); the process start is
// $QUILLORAS_BENCH_T0, CLOCK_MONOTONIC nanoseconds taken by the caller just before it started
// this program. Figures go to standard output as "figure NAME VALUE" lines.

#include "ListViewController.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "ServerSubMenuItem.h"
#include "ViewManager.h"

#include "MallocCounter.h"
#include "ThreadCounters.h"

#include "AudioDevice.h"
#include "Log.h"
#include "UIApplication.h"
#include "VirtualAudioDevice.h"
#include "UINavigationController.h"
#include "UITableView.h"
#include "UIView.h"
#include "UIWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

double millisecondsSinceStart() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowNs = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    const char* t0 = std::getenv("QUILLORAS_BENCH_T0");
    return t0 ? (nowNs - std::strtod(t0, nullptr)) / 1e6 : 0.0;
}

// Resident and peak resident memory of this process in KiB, from /proc/self/status.
long statusKib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    return 0;
}

void figure(const char* name, double value) {
    std::printf("figure %s %.3f\n", name, value);
    std::fflush(stdout);
}

// Shared objects mapped into this process, from /proc/self/maps.
int mappedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos)
            libraries.insert(line.substr(path));
    }
    return static_cast<int>(libraries.size());
}

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "launch_probe: %s\n", why);
    std::exit(1);
}

bool runUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Calls back once, right after the first paint of a widget has been handled.
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, std::move(then_));
            then_ = nullptr;
        }
        return false;
    }

  private:
    std::function<void()> then_;
};

ListViewController* topList(QuillorasAppDelegate& app) {
    return dynamic_cast<ListViewController*>(app.navController()->topViewController());
}

// Opens the category's list screen as a tap on its row would, and waits for its page.
ListViewController* openCategory(QuillorasAppDelegate& app, std::int32_t category) {
    auto item = std::make_shared<ServerSubMenuItem>("Category", category);
    app.navController()->pushViewController(ViewManager::resolveViewFromMenuItem(item), false);
    ListViewController* list = nullptr;
    const bool loaded = runUntil([&] {
        list = topList(app);
        return list && !app.navController()->isInTransition() && list->dataArray() &&
               !list->dataArray()->empty();
    });
    if (!loaded)
        fail("the category page did not arrive");
    return list;
}

// Scrolls page by page to the end, or through the first `pages` pages.
void scrollThrough(UITableView& table, int pages = -1) {
    const int step = table.viewport()->height();
    for (int y = 0; y < table.contentHeight() && pages-- != 0; y += step) {
        table.setContentOffset(y, false);
        QCoreApplication::processEvents();
    }
}

void browse(QuillorasAppDelegate& app, std::int32_t category) {
    ListViewController* list = openCategory(app, category);
    UITableView* table = list->uiTableView();
    scrollThrough(*table);
    figure("entries", static_cast<double>(list->dataArray()->size()));
    figure("cells_built", static_cast<double>(table->cellCount()));
    figure("visible_rows", static_cast<double>(table->indexPathsForVisibleRows().size()));
    figure("rss_kib", static_cast<double>(statusKib("VmRSS:")));
    figure("peak_rss_kib", static_cast<double>(statusKib("VmHWM:")));
}

void churn(QuillorasAppDelegate& app, int cycles) {
    for (int i = 1; i <= cycles; ++i) {
        for (std::int32_t category : {90, 20, 10}) {
            ListViewController* list = openCategory(app, category);
            scrollThrough(*list->uiTableView(), 5);
            app.navController()->popViewControllerAnimated(false);
            runUntil([&] { return !app.navController()->isInTransition(); });
        }
        // Let screens that were dropped go (deferred deletes) before looking.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (i == 1)
            figure("rss_after_first_kib", static_cast<double>(statusKib("VmRSS:")));
        if (i == 10 || i == cycles / 2)
            figure(i == 10 ? "rss_after_10_kib" : "rss_after_half_kib",
                   static_cast<double>(statusKib("VmRSS:")));
    }
    figure("rss_after_last_kib", static_cast<double>(statusKib("VmRSS:")));
}

void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Idle is what the thread does once the launch has settled: the wake-ups of the first second
// after the paint (the loading sheet going, the painter's helper threads finishing) are
// reported apart, and the rate is counted over the seconds after it.
void idle(double seconds) {
    const long atPaint = wakeUps();
    runFor(kIdleSettleMs / 1000.0);
    const long settled = wakeUps();
    figure("settle_wakeups", static_cast<double>(settled - atPaint));
    runFor(seconds);
    figure("wakeups_per_s", static_cast<double>(wakeUps() - settled) / seconds);
}

// The sound card's real-time thread, standing in: 10 ms of frames every 10 ms.
class RealTimeCard {
  public:
    explicit RealTimeCard(VirtualAudioDevice& device)
        : device_(device), thread_([this] { run(); }) {}
    ~RealTimeCard() {
        stop_ = true;
        thread_.join();
    }

  private:
    void run() {
        std::vector<float> buffer(441 * 8);
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            next += std::chrono::milliseconds(10);
            if (device_.runningOutputStreams() > 0)
                device_.pullOutput(buffer.data(), std::uint32_t(device_.outputSampleRate() / 100));
            std::this_thread::sleep_until(next);
        }
    }
    VirtualAudioDevice& device_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void tap(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

void play(QuillorasAppDelegate& app, VirtualAudioDevice& device, std::int32_t category,
          double seconds) {
    ListViewController* list = openCategory(app, category);
    UITableView* table = list->uiTableView();
    RealTimeCard card(device);
    const QRect row = table->rectForRowAtIndexPath({0, 0});
    tap(table->viewport(), QPoint(row.center().x(), row.center().y() - table->contentOffset()));
    if (!runUntil([&] { return device.runningOutputStreams() > 0; }))
        fail("the tone did not start");
    runFor(0.5); // the panel's slide-in is over
    const double rate = device.outputSampleRate();
    const std::uint64_t framesBefore = device.framesPulled();
    const double cpuBefore = threadCpuMs();
    const std::uint64_t allocationsBefore = MallocCounter::count();
    MallocCounter::countThisThread(true);
    // Until the time is up or the tone has ended, whichever comes first. The end is watched
    // from another thread, so that the probe adds no wake-ups of its own to the UI thread.
    {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
        std::atomic<bool> measuring{true};
        std::thread watcher([&] {
            while (measuring && device.runningOutputStreams() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        measuring = false;
        watcher.join();
    }
    MallocCounter::countThisThread(false);
    const std::uint64_t allocations = MallocCounter::count() - allocationsBefore;
    const double cpu = threadCpuMs() - cpuBefore;
    const double audioSeconds =
        rate > 0 ? static_cast<double>(device.framesPulled() - framesBefore) / rate : 0.0;
    if (audioSeconds <= 0)
        fail("the tone stopped before the measurement");
    figure("audio_s", audioSeconds);
    figure("ui_cpu_ms_per_audio_s", cpu / audioSeconds);
    figure("ui_allocations_per_audio_s", static_cast<double>(allocations) / audioSeconds);
}

} // namespace

int main(int argc, char** argv) {
    // Everything before this point is the dynamic loader and static initialisation.
    const double mainEntered = millisecondsSinceStart();
    const std::string mode = argc > 1 ? argv[1] : "launch";
    const int argument = argc > 2 ? std::atoi(argv[2]) : 0;
    const char* server = std::getenv("QUILLORAS_BENCH_SERVER");
    if (!server || !*server)
        fail("QUILLORAS_BENCH_SERVER is not set");
    if (mode != "launch" && mode != "browse" && mode != "churn" && mode != "play" &&
        mode != "idle")
        fail("usage: launch_probe launch | browse CATEGORY | churn CYCLES | play SECONDS | "
             "idle SECONDS");
    VirtualAudioDevice* card = mode == "play" ? &AudioDeviceBackend::useVirtual() : nullptr;
    // The log would measure the terminal; the shipped app writes it, so it stays on for the
    // launch figure and goes to /dev/null (scripts/bench discards standard error).

    std::unique_ptr<UIWindow> window;
    std::shared_ptr<QuillorasAppDelegate> delegate;
    std::unique_ptr<FirstPaint> probe;
    int status = UIApplication::main(argc, argv, [&] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
            probe.reset();
            delegate.reset();
            window.reset();
        });
        Properties::sharedInstance().updatePropertiesFrom({{"104", server}});
        window = std::make_unique<UIWindow>();
        delegate = std::make_shared<QuillorasAppDelegate>(window.get());
        const double launching = millisecondsSinceStart();
        delegate->applicationDidFinishLaunching();
        figure("main_entered_ms", mainEntered);
        figure("event_loop_ms", launching);
        figure("did_finish_launching_ms", millisecondsSinceStart());
        ListViewController* root = topList(*delegate);
        if (!root || !root->uiTableView())
            fail("no root list after the launch");
        probe = std::make_unique<FirstPaint>(root->uiTableView()->viewport(), [&] {
            figure("painted_ms", millisecondsSinceStart());
            figure("libraries_at_paint", mappedLibraries());
            if (mode == "browse" || mode == "churn") {
                UIView::setAnimationsEnabled(false);
                if (mode == "browse")
                    browse(*delegate, argument > 0 ? argument : 90);
                else
                    churn(*delegate, argument > 0 ? argument : 100);
            }
            if (mode == "play")
                play(*delegate, *card, 10, argument > 0 ? argument : 3);
            if (mode == "idle")
                idle(argument > 0 ? argument : 3);
            QCoreApplication::exit(0);
        });
    });
    return status;
}
