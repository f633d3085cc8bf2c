#include "LoadingSheet.h"

#include "DisplayText.h"
#include "ModalOverlay.h"
#include "QtRunLoop.h"
#include "UIWindow.h"

#include "RunLoop.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

/// Twelve spokes, the brightest one turning round.
class Spinner : public QWidget {
  public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setObjectName("loadingSpinner");
        setFixedSize(36, 36);
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % 12;
            update();
        });
    }

  protected:
    // Turning only while it shows: a hidden sheet must not wake the UI thread.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < 12; ++i) {
            // Steps since spoke i was the brightest; adding 12 keeps the remainder from going
            // negative. With step_ at 2, spoke 2 has age 0 and alpha 1.0, spoke 1 has age 1 and
            // about 0.92, and spoke 3 has age 11, whose 0.08 is lifted to the floor of 0.15.
            const int age = (step_ - i + 12) % 12;
            QColor c = Qt::white;
            c.setAlphaF(std::max(0.15, 1.0 - age / 12.0));
            p.setPen(QPen(c, 3.0, Qt::SolidLine, Qt::RoundCap));
            p.save();
            p.rotate(i * 30.0);
            p.drawLine(QPointF(0, -8), QPointF(0, -15));
            p.restore();
        }
    }

  private:
    QTimer timer_{this};
    int step_ = 0;
};

} // namespace

LoadingSheet::LoadingSheet(std::string title)
    //: The sheet shown while the client waits for the server.
    : title_(title.empty() ? tr("Loading...").toStdString() : std::move(title)) {}

LoadingSheet::~LoadingSheet() {
    // The overlay is a child of the window it covers, not of this sheet, so it must be deleted
    // here. The pointer is null if the window went first and took it along.
    if (overlay_)
        overlay_->deleteLater();
}

void LoadingSheet::show() {
    if (QThread::currentThread() == thread())
        doShow();
    else
        // Through the main run loop, so that it keeps its place among the tasks the worker
        // posts around it.
        RunLoop::main().post([self = QPointer<LoadingSheet>(this)] {
            if (self)
                self->doShow();
        });
}

void LoadingSheet::dismiss(bool) {
    if (QThread::currentThread() == thread())
        doDismiss();
    else
        RunLoop::main().post([self = QPointer<LoadingSheet>(this)] {
            if (self)
                self->doDismiss();
        });
}

bool LoadingSheet::isShowing() const {
    return overlay_ && overlay_->isVisible();
}

void LoadingSheet::doShow() {
    // Made for the window it covers; a sheet made before the window exists is made again.
    if (overlay_ && UIWindow::keyWindow() && overlay_->parentWidget() != UIWindow::keyWindow())
        delete overlay_.data();
    if (!overlay_) {
        overlay_ = new ModalOverlay(nullptr, QColor(0, 0, 0, 60));
        overlay_->setAttribute(Qt::WA_DeleteOnClose, false);
        overlay_->setAccessibleKind(ModalOverlay::Kind::Busy, displayText(title_));
        auto* panel = new QFrame(overlay_);
        panel->setObjectName("loadingPanel");
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(16, 16, 16, 18);
        column->setSpacing(10);
        auto* title = new QLabel(displayText(title_), panel);
        title->setObjectName("loadingTitle");
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addWidget(new Spinner(panel), 0, Qt::AlignHCenter);
        // The one control that answers while the UI thread waits: the wait is given up, the
        // exchange abandoned and the screen left as it was.
        auto* cancel = new QPushButton(tr("Cancel"), panel);
        cancel->setObjectName("loadingCancelButton");
        cancel->setProperty(QtRunLoop::kAnswersDuringWait, true);
        cancel->setMinimumHeight(40);
        QObject::connect(cancel, &QPushButton::clicked, [] { RunLoop::main().giveUpWaits(); });
        column->addSpacing(4);
        column->addWidget(cancel);
        QObject::connect(overlay_, &ModalOverlay::cancelKeyPressed,
                         [] { RunLoop::main().giveUpWaits(); });
        overlay_->setInitialFocus(cancel);
        panel->setFixedWidth(overlay_->width());
        panel->adjustSize();
        panel->move(0, overlay_->height() - panel->height());
    }
    overlay_->present();
    overlay_->update();
}

void LoadingSheet::doDismiss() {
    if (overlay_)
        overlay_->hide();
}
