// The peer of the app's launch: a Qt program that only opens a 320 x 460 window and reports
// when its first paint is done. With "idle SECONDS" it then, one second after the paint, sits
// idle that long and reports its wake-ups per second (voluntary context switches), the
// toolkit's own, and those of that first second apart. With "text" the window also shows one
// line of text, the peer that pays what any window with text pays for its fonts. With "meter SECONDS"
// it shows a strip the size of the app's level meter and repaints a stretch of it 30 times a
// second for that long, and reports the UI thread's CPU time per second: what the toolkit
// itself costs for a meter, the peer of the app's figure while a tone plays. Prints
// "figure painted_ms X", the milliseconds since $QUILLORAS_BENCH_T0 (CLOCK_MONOTONIC
// nanoseconds taken by the caller just before it started this program).

#include "ThreadCounters.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

double millisecondsSinceStart() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowNs = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    const char* t0 = std::getenv("QUILLORAS_BENCH_T0");
    return t0 ? (nowNs - std::strtod(t0, nullptr)) / 1e6 : 0.0;
}

double gIdleSeconds = 0;
bool gMeter = false;

// A strip that paints what it is told to, as a level meter's bar does.
class Strip : public QWidget {
  public:
    explicit Strip(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        timer_.setInterval(1000 / 30);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // A level that moves by a few to a hundred pixels, as a tone's does.
            const int lit = static_cast<int>(std::rand() % (width() - 4));
            update(QRect(2 + std::min(lit, lit_), 2, std::abs(lit - lit_) + 1, 10));
            lit_ = lit;
        });
    }
    void start() { timer_.start(); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(0x10, 0x10, 0x10));
        p.fillRect(QRect(2, 2, lit_, 10) & event->rect(), QColor(0x2e, 0xcc, 0x40));
    }

  private:
    QTimer timer_;
    int lit_ = 0;
};
Strip* gStrip = nullptr;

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
                if (gMeter) {
                    gStrip->start();
                    const double cpuBefore = threadCpuMs();
                    QTimer::singleShot(static_cast<int>(gIdleSeconds * 1000), [cpuBefore] {
                        std::printf("figure ui_cpu_ms_per_s %.3f\n",
                                    (threadCpuMs() - cpuBefore) / gIdleSeconds);
                        QCoreApplication::exit(0);
                    });
                    return;
                }
                // As the app's probe: the first second after the paint apart, then the rate.
                const long atPaint = wakeUps();
                QTimer::singleShot(kIdleSettleMs, [atPaint] {
                    const long settled = wakeUps();
                    std::printf("figure settle_wakeups %ld\n", settled - atPaint);
                    QTimer::singleShot(static_cast<int>(gIdleSeconds * 1000), [settled] {
                        std::printf("figure wakeups_per_s %.3f\n",
                                    static_cast<double>(wakeUps() - settled) / gIdleSeconds);
                        QCoreApplication::exit(0);
                    });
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
    if (argc > 2 && (std::string(argv[1]) == "idle" || std::string(argv[1]) == "meter")) {
        gIdleSeconds = std::atof(argv[2]);
        gMeter = std::string(argv[1]) == "meter";
    }
    QApplication app(argc, argv);
    Window window;
    window.setFixedSize(320, 460);
    if (argc > 1 && std::string(argv[1]) == "text") {
        // The toolkit's own cost of text: its font database filled from the desktop's font
        // configuration and one face loaded, which a window without text never pays.
        auto* line = new QLabel("Loading...", &window);
        line->setGeometry(20, 20, 280, 24);
    }
    if (gMeter) {
        gStrip = new Strip(&window);
        gStrip->setGeometry(20, 400, 280, 14);
    }
    window.show();
    return app.exec();
}
