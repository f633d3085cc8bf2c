// The peer of the app's launch: a Qt program that only opens a 320 x 460 window and reports
// when its first paint is done. Prints
// "figure painted_ms X", the milliseconds since $QUILLORAS_BENCH_T0 (CLOCK_MONOTONIC
// nanoseconds taken by the caller just before it started this program).

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double millisecondsSinceStart() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowNs = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    const char* t0 = std::getenv("QUILLORAS_BENCH_T0");
    return t0 ? (nowNs - std::strtod(t0, nullptr)) / 1e6 : 0.0;
}

class Window : public QWidget {
  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, [] {
                std::printf("figure painted_ms %.3f\n", millisecondsSinceStart());
                QCoreApplication::exit(0);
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
    QApplication app(argc, argv);
    Window window;
    window.setFixedSize(320, 460);
    window.show();
    return app.exec();
}
