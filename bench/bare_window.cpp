// The peer of the app's launch: a Qt program that only opens a 320 x 460 window and reports
// when its first paint is done. With "idle SECONDS" it then sits idle that long and reports
// its wake-ups per second (voluntary context switches), the toolkit's own. Prints
// "figure painted_ms X", the milliseconds since $QUILLORAS_BENCH_T0 (CLOCK_MONOTONIC
// nanoseconds taken by the caller just before it started this program).

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

double millisecondsSinceStart() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowNs = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    const char* t0 = std::getenv("QUILLORAS_BENCH_T0");
    return t0 ? (nowNs - std::strtod(t0, nullptr)) / 1e6 : 0.0;
}

long wakeUps() {
    const std::string path = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/status";
    std::ifstream status(path);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::strtol(line.c_str() + 24, nullptr, 10);
    return 0;
}

double gIdleSeconds = 0;

class Window : public QWidget {
  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, [] {
                std::printf("figure painted_ms %.3f\n", millisecondsSinceStart());
                if (gIdleSeconds <= 0) {
                    QCoreApplication::exit(0);
                    return;
                }
                const long before = wakeUps();
                QTimer::singleShot(static_cast<int>(gIdleSeconds * 1000), [before] {
                    std::printf("figure wakeups_per_s %.3f\n",
                                static_cast<double>(wakeUps() - before) / gIdleSeconds);
                    QCoreApplication::exit(0);
                });
            });
        }
        return QWidget::event(event);
    }

  private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    // Everything before this point is the dynamic loader and static initialisation.
    std::printf("figure main_entered_ms %.3f\n", millisecondsSinceStart());
    if (argc > 2 && std::string(argv[1]) == "idle")
        gIdleSeconds = std::atof(argv[2]);
    QApplication app(argc, argv);
    Window window;
    window.setFixedSize(320, 460);
    window.show();
    return app.exec();
}
