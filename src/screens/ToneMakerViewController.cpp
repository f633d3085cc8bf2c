/*
 * Lets the user cut a stretch out of a sound file, listen to it and upload it as a named tone. The
 * selection, kept in frames of the file, is the state that the strips, the handles, playing and
 * saving share; a handle asks the controller to move an edge, which clamps it and then refreshes
 * the view. A decoder started at the end of loadView supplies the waveform, and its reports are
 * queued back to the widgets' thread. Playing writes the cut to a temporary file for the app's
 * audio module, while saving makes the cut again and sends it.
 */
#include "ToneMakerViewController.h"

#include "AudioModule.h"
#include "CommunicationManager.h"
#include "LikeItResponse.h"
#include "ListSource.h"
#include "PlayQueueLevelMeter.h"
#include "QuillorasAppDelegate.h"
#include "SoundFile.h"
#include "Utilities.h"
#include "UtilitiesUI.h"
#include "WaveformDecoder.h"

#include "Directories.h"
#include "Files.h"
#include "LevelMeterView.h"
#include "Log.h"
#include "UIAlertView.h"
#include "UINavigationController.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One fixed name, so each play replaces the file of the previous one instead of adding another.
constexpr const char* kSelectionFileName = "toneSelection.wav";

QString timeText(double seconds) {
    return QString::fromStdString(formatSoundTime(seconds));
}

} // namespace

/// A strip of the waveform over a stretch of the file, with the selection shaded, and the play
/// head where the selection plays. The whole-file strip also carries the two handles.
class ToneMakerViewController::Strip : public QWidget {
  public:
    Strip(ToneMakerViewController& owner, bool zoomed, QWidget* parent)
        : QWidget(parent), owner_(owner), zoomed_(zoomed) {
        setMinimumHeight(zoomed ? 90 : 70);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Qt no longer clears the background for an opaque widget, so paintEvent has to fill the
        // whole rectangle before it draws.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    /// The stretch shown, in seconds.
    std::pair<double, double> span() const {
        if (zoomed_)
            return {owner_.startSeconds(), owner_.endSeconds()};
        // The floor of 0.001 keeps xOf from dividing by zero for a file of no length.
        return {0.0, std::max(owner_.duration(), 0.001)};
    }
    // The first and last pixel stand for the two ends of the span. On a strip 301 pixels wide over
    // 60 s, second 15 falls on 15 / 60 * 300 = 75.
    int xOf(double seconds) const {
        const auto [from, to] = span();
        return int(std::lround((seconds - from) / (to - from) * (width() - 1)));
    }
    // The inverse of xOf: pixel 75 of that strip gives second 15 again. The result is not limited
    // to the span, so a drag past the edge yields a time outside it, which moveStart and moveEnd
    // clamp.
    double secondsAt(int x) const {
        const auto [from, to] = span();
        return from + (to - from) * double(x) / std::max(1, width() - 1);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(20, 20, 24));
        const auto [from, to] = span();
        const int w = width();
        const int mid = height() / 2;
        // Only the whole-file strip is shaded; the zoomed one shows nothing but the selection.
        if (!zoomed_)
            painter.fillRect(QRect(QPoint(xOf(owner_.startSeconds()), 0),
                                   QPoint(xOf(owner_.endSeconds()), height())),
                             QColor(40, 70, 110));
        // The strips exist before the decoder, which loadView creates last, so a paint may find
        // none and leaves the background bare.
        if (owner_.decoder_ && w > 0) {
            const double rate = owner_.rate();
            // Asks for one column per pixel, with the span turned from seconds into frames.
            const auto columns = owner_.decoder_->waveform()->columns(std::int64_t(from * rate),
                                                                      std::int64_t(to * rate), w);
            painter.setPen(zoomed_ ? QColor(120, 200, 255) : QColor(170, 190, 210));
            for (int x = 0; x < int(columns.size()); ++x) {
                // The y axis points down, so the maximum gives the upper end. At height 70, mid is
                // 35 and the scale 33: a column from -0.5 to 0.5 runs from y 19 to y 51. A full
                // peak of 1 stops two pixels short of the edge.
                const int top = mid - int(columns[x].max * (mid - 2));
                const int bottom = mid - int(columns[x].min * (mid - 2));
                // The max keeps the line from running upwards, so a silent column still shows as a
                // dot.
                painter.drawLine(x, top, x, std::max(top, bottom));
            }
        }
        // playHead gives -1 while nothing plays; 0 is a real position, the start of the file.
        if (const double head = owner_.playHead(); head >= 0) {
            painter.setPen(QPen(QColor(255, 220, 80), 2));
            painter.drawLine(xOf(head), 0, xOf(head), height());
        }
    }

  private:
    // The strip keeps no copy of the selection or the waveform but reads them from the owner at
    // each paint, so update() is enough after a change.
    ToneMakerViewController& owner_;
    bool zoomed_;
};

/// A handle on the whole-file strip: dragged by the pointer, moved by the arrow keys, and
/// named for a screen reader with where it stands ("Start at 1:02.4").
class ToneMakerViewController::Handle : public QWidget {
  public:
    Handle(ToneMakerViewController& owner, bool isStart, Strip* strip)
        : QWidget(strip), owner_(owner), strip_(strip), isStart_(isStart) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::SizeHorCursor);
        // handleAccessible knows a handle by this property. The class has no Q_OBJECT, so its
        // meta-object would only call it a QWidget.
        setProperty("toneHandle", true);
        setFixedWidth(kWidth);
    }

    static constexpr int kWidth = 14;

    double seconds() const { return isStart_ ? owner_.startSeconds() : owner_.endSeconds(); }
    // The owner clamps the time and calls place() through selectionChanged, so the handle never
    // sets its own position from the raw request.
    void moveTo(double seconds) {
        if (isStart_)
            owner_.moveStart(seconds);
        else
            owner_.moveEnd(seconds);
    }
    /// Places the handle over its time and names it.
    void place() {
        // Centred on the time: at x 75 the handle starts at 68, and the 3-pixel line drawn at its
        // offset 6 covers 74 to 76. At the file's start half of the handle lies outside the strip
        // and is clipped.
        setGeometry(strip_->xOf(seconds()) - kWidth / 2, 0, kWidth, strip_->height());
        const QString at = timeText(seconds());
        setAccessibleName(
            isStart_ ? QCoreApplication::translate("ToneMakerViewController", "Start at %1").arg(at)
                     : QCoreApplication::translate("ToneMakerViewController", "End at %1").arg(at));
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colour = hasFocus() ? QColor(255, 200, 60) : QColor(240, 240, 240);
        painter.fillRect(QRect(kWidth / 2 - 1, 0, 3, height()), colour);
        // The start handle has its grip at the top and the end handle at the bottom, so both stay
        // visible when the handles overlap.
        painter.fillRect(QRect(0, isStart_ ? 0 : height() - 12, kWidth, 12), colour);
        if (hasFocus()) {
            painter.setPen(QPen(colour, 1, Qt::DotLine));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The step is added to the time after clamping, so keys pressed against a limit do not
        // build up a hidden offset.
        const double step = event->modifiers() & Qt::ShiftModifier ? kBigStep : kStep;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            moveTo(seconds() - step);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            moveTo(seconds() + step);
            break;
        // Home and End ask for the ends of the file and get the nearest time the clamp allows.
        // Home on the end handle, for example, stops kMinSeconds after the start when the file is
        // long enough.
        case Qt::Key_Home:
            moveTo(0);
            break;
        case Qt::Key_End:
            moveTo(owner_.duration());
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        setFocus(Qt::MouseFocusReason);
        // Qt sends the moves of a drag to the widget that accepted the press, so the drag goes on
        // when the pointer leaves the narrow handle.
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Move events report held buttons in buttons(), not button(). The position is mapped to
        // the strip because the handle moves under the pointer during the drag, and its own
        // coordinates move with it.
        if (event->buttons() & Qt::LeftButton)
            moveTo(strip_->secondsAt(mapTo(strip_, event->position().toPoint()).x()));
    }
    void focusInEvent(QFocusEvent* event) override {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        update();
        QWidget::focusOutEvent(event);
    }

  private:
    ToneMakerViewController& owner_;
    // Also the parent widget, which deletes the handle.
    Strip* strip_;
    bool isStart_;
};

namespace {

/// A handle reads as a slider: its name says where it stands.
QAccessibleInterface* handleAccessible(const QString&, QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget && widget->property("toneHandle").toBool())
        return new QAccessibleWidget(widget, QAccessible::Slider);
    // Null tells Qt to go on to its other factories, so other widgets keep their usual
    // accessibility.
    return nullptr;
}

} // namespace

// The file must not be null: its length and sample rate set the first selection here.
ToneMakerViewController::ToneMakerViewController(std::string nibName,
                                                 std::shared_ptr<SoundFile> file)
    : UIViewController(std::move(nibName)), file_(std::move(file)) {
    // The factory applies to the whole application, so the static installs it once, with the first
    // screen made.
    static const bool installed = [] {
        QAccessible::installFactory(handleAccessible);
        return true;
    }();
    (void)installed;
    setTitle(tr("Make a tone").toStdString());
    selection_.startFrame = 0;
    // The first selection starts at frame 0 and covers the file up to kMaxSeconds. It rests on the
    // length the file states; decodingFinished corrects it.
    selection_.endFrame = std::int64_t(std::min(file_->seconds(), ToneCut::kMaxSeconds) * rate());
}

ToneMakerViewController::~ToneMakerViewController() {
    *alive_ = false;
    // The decoder goes first, while the other members still exist, because its hooks carry a
    // pointer to this screen.
    decoder_.reset();
    // The audio module belongs to the app and outlives the screen. It is silenced only if this
    // screen was playing, and must not keep a delegate that is being destroyed.
    if (auto* module = audioModule()) {
        if (playing_)
            module->stopAllAudio();
        module->setDelegate(nullptr);
    }
}

double ToneMakerViewController::rate() const {
    return file_->sampleRate();
}
double ToneMakerViewController::startSeconds() const {
    // rate() is a double, so the division keeps fractions: frame 22050 at 44100 frames a second is
    // 0.5 s.
    return selection_.startFrame / rate();
}
double ToneMakerViewController::endSeconds() const {
    return selection_.endFrame / rate();
}

// The stated length serves until decoding succeeds, then the count of decoded frames. After a
// failed decoding decoded_ stays unset and the stated length remains in use.
double ToneMakerViewController::duration() const {
    if (decoded_ && decoder_)
        return double(decoder_->waveform()->frames()) / rate();
    return file_->seconds();
}

// Null without an app delegate or while it has no audio module, so the callers check before use.
AudioModule* ToneMakerViewController::audioModule() const {
    auto* app = Utilities::getApplicationDelegate();
    return app && app->hasAudioModule() ? &app->audioModule() : nullptr;
}

// Returns at once: the rest happens in the fileSelected handler. Cancelling the chooser emits no
// such signal, so nothing is opened.
void ToneMakerViewController::chooseFile(UIViewController& from) {
    QWidget* parent = from.view() ? from.view()->window() : nullptr;
    auto* dialog =
        new QFileDialog(parent, tr("Make a tone from a file"), QDir::homePath(),
                        tr("Sound files (*.mp3 *.wav *.flac *.ogg *.oga);;All files (*)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("toneFileChooser"));
    // Held weakly, as the calling screen may be gone by the time a file is chosen.
    std::weak_ptr<UIViewController> weak = from.shared_from_this();
    // The chosen file is opened once the chooser has closed and handed the keyboard back, so
    // that the screen pushed for it gets the keyboard.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [weak](const QString& path) {
        // The timer's context is qApp and not the dialog, which deletes itself on closing and
        // would take a pending call with it.
        QTimer::singleShot(0, qApp, [weak, path] {
            auto screen = weak.lock();
            if (!screen)
                return;
            // Not every window system gives the window back its keyboard when a dialog
            // closes.
            if (QWidget* window = screen->view() ? screen->view()->window() : nullptr)
                window->activateWindow();
            auto file = SoundFile::open(path.toStdString());
            if (!file) {
                auto* alert = UIAlertView::create("", file.error(), tr("OK").toStdString(), {});
                alert->show();
                return;
            }
            if (auto* nav = screen->navigationController())
                nav->pushViewController(create("", std::move(*file)), true);
        });
    });
    // Unlike exec(), open() starts no nested event loop.
    dialog->open();
}

void ToneMakerViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("toneMakerView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* name = new QLabel(QString::fromStdString(file_->displayName()), root);
    name->setObjectName(QStringLiteral("fileName"));
    name->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    layout->addWidget(name);

    status_ = new QLabel(tr("Reading the file…"), root);
    status_->setObjectName(QStringLiteral("status"));
    status_->setStyleSheet(QStringLiteral("color: white;"));
    progress_ = new QProgressBar(root);
    progress_->setRange(0, 100);
    progress_->setAccessibleName(tr("Reading the file"));
    layout->addWidget(status_);
    layout->addWidget(progress_);

    overview_ = new Strip(*this, false, root);
    overview_->setAccessibleName(tr("The whole file"));
    layout->addWidget(overview_);
    // The handles are children of the strip and in no layout, so place() has to position them
    // after each change of size or selection.
    startHandle_ = new Handle(*this, true, overview_);
    startHandle_->setObjectName(QStringLiteral("startHandle"));
    endHandle_ = new Handle(*this, false, overview_);
    endHandle_->setObjectName(QStringLiteral("endHandle"));

    zoom_ = new Strip(*this, true, root);
    zoom_->setAccessibleName(tr("The selection"));
    layout->addWidget(zoom_);

    lengthLabel_ = new QLabel(root);
    lengthLabel_->setObjectName(QStringLiteral("selectionLength"));
    lengthLabel_->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(lengthLabel_);

    auto* fades = new QHBoxLayout;
    fadeIn_ = new QCheckBox(tr("Fade in"), root);
    fadeOut_ = new QCheckBox(tr("Fade out"), root);
    for (QCheckBox* box : {fadeIn_.data(), fadeOut_.data()}) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        box->setPalette(palette); // the box itself is the app style's
        box->setAccessibleName(box->text());
        fades->addWidget(box);
        // Each toggle copies both boxes into the selection. The next cut picks the flags up; a
        // sound already playing comes from a file written before and keeps its fades.
        QObject::connect(box, &QCheckBox::toggled, this, [this](bool) {
            selection_.fadeIn = fadeIn_->isChecked();
            selection_.fadeOut = fadeOut_->isChecked();
        });
    }
    fades->addStretch();
    layout->addLayout(fades);

    auto* playRow = new QHBoxLayout;
    playButton_ = new QPushButton(tr("Play"), root);
    playButton_->setObjectName(QStringLiteral("playButton"));
    playButton_->setAccessibleName(tr("Play the selection"));
    // One button for both actions; playing_ decides which, and play() and playbackQueueStopped()
    // keep the caption in step.
    QObject::connect(playButton_, &QPushButton::clicked, this, [this] {
        if (playing_)
            stopPlaying();
        else
            play();
    });
    meter_ = new LevelMeterView(root);
    meter_->setMinimumHeight(16);
    meter_->setAccessibleName(tr("Level"));
    playRow->addWidget(playButton_);
    playRow->addWidget(meter_, 1);
    layout->addLayout(playRow);

    nextButton_ = new QPushButton(tr("Next"), root);
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    nextButton_->setAccessibleName(tr("Next: name the tone"));
    QObject::connect(nextButton_, &QPushButton::clicked, this, [this] { next(); });
    layout->addWidget(nextButton_);

    namePanel_ = new QWidget(root);
    auto* nameRow = new QHBoxLayout(namePanel_);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameField_ = new QLineEdit(namePanel_);
    nameField_->setObjectName(QStringLiteral("toneName"));
    nameField_->setAccessibleName(tr("Name of the tone"));
    nameField_->setPlaceholderText(tr("Name of the tone"));
    nameField_->setMaxLength(100);
    saveButton_ = new QPushButton(tr("Save"), namePanel_);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setAccessibleName(tr("Save the tone"));
    QObject::connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    QObject::connect(nameField_, &QLineEdit::returnPressed, this, [this] { save(); });
    nameRow->addWidget(nameField_, 1);
    nameRow->addWidget(saveButton_);
    // Hidden until next() has accepted the selection.
    namePanel_->hide();
    layout->addWidget(namePanel_);
    layout->addStretch();

    playTimer_ = new QTimer(root);
    // About 30 repaints a second, enough for a smoothly moving play head.
    playTimer_->setInterval(33);
    QObject::connect(playTimer_, &QTimer::timeout, this, [this] {
        if (overview_)
            overview_->update();
        if (zoom_)
            zoom_->update();
        // The clock ends the playing too: once the head reaches the end of the selection, the
        // screen stops without waiting for word from the audio module.
        if (playing_ && playHead() >= endSeconds())
            stopPlaying();
    });

    setView(root);

    // Decode on a thread of its own; the strips draw what has come so far.
    std::weak_ptr<bool> alive = alive_;
    // Widgets may be touched only on their own thread, so the hooks queue their work on the root
    // widget. Qt drops calls still queued for a deleted root, and the alive token covers the case
    // where the screen itself has gone.
    QPointer<QWidget> context = root;
    WaveformDecoder::Hooks hooks;
    hooks.progress = [this, alive, context](std::int64_t, double fraction) {
        QMetaObject::invokeMethod(
            context.data(),
            [this, alive, fraction] {
                if (alive.lock())
                    decodingProgress(fraction);
            },
            Qt::QueuedConnection);
    };
    hooks.finished = [this, alive, context](const Result<void>& outcome) {
        const bool ok = bool(outcome);
        // The queued call runs after the hook has returned, so it carries copies and not the
        // outcome reference.
        std::string message = ok ? std::string() : outcome.error();
        QMetaObject::invokeMethod(
            context.data(),
            [this, alive, ok, message] {
                if (alive.lock())
                    decodingFinished(ok, message);
            },
            Qt::QueuedConnection);
    };
    // Stored before it starts, since the strips and decodingFinished reach the waveform through
    // decoder_.
    decoder_ = std::make_unique<WaveformDecoder>(file_, std::move(hooks));
    decoder_->start();
    // Gives the handles and the length label their first values. The strips may not have their
    // final size yet; the resize handling below places the handles again.
    selectionChanged();
}

bool ToneMakerViewController::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the resize before the view and its layout do. The zero timer waits until the
    // strips have their new width, from which place() works out the handle positions.
    if (watched == view() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { selectionChanged(); });
    return UIViewController::eventFilter(watched, event);
}

void ToneMakerViewController::viewDidAppear(bool) {
    // Taken at each appearance because viewWillDisappear gives it up, so a screen that comes back
    // into view is the delegate again.
    if (auto* module = audioModule())
        module->setDelegate(this);
    if (startHandle_)
        startHandle_->setFocus(Qt::OtherFocusReason);
    selectionChanged();
}

void ToneMakerViewController::viewWillDisappear(bool) {
    // stopPlaying resets the button, meter and timer itself, so nothing is lost when the delegate
    // is cleared next.
    stopPlaying();
    if (auto* module = audioModule())
        module->setDelegate(nullptr);
}

void ToneMakerViewController::decodingProgress(double fraction) {
    // The fraction fills the bar's range of 0 to 100: 0.5 shows as 50.
    if (progress_)
        progress_->setValue(int(fraction * 100));
    if (overview_)
        overview_->update();
    if (zoom_)
        zoom_->update();
}

void ToneMakerViewController::decodingFinished(bool ok, const std::string& message) {
    if (progress_)
        progress_->hide();
    // On failure decoded_ stays unset and the selection is left as it was.
    if (!ok) {
        if (status_)
            status_->setText(QString::fromStdString(message));
        showAlert(message);
        return;
    }
    // Set before the label is filled, so that duration() already answers with the decoded length.
    decoded_ = true;
    if (status_)
        status_->setText(tr("Length of the file: %1").arg(timeText(duration())));
    // The true length may be shorter than the file claimed.
    const auto frames = decoder_->waveform()->frames();
    // The end is cut back first, since the start is then measured from it. If a file proves 12 s
    // long, a selection from 15 s to 20 s ends at 12 s and starts kMinSeconds before that; the
    // floor of 0 serves a file shorter than the minimum.
    selection_.endFrame = std::min(selection_.endFrame, frames);
    selection_.startFrame = std::min(
        selection_.startFrame,
        std::max<std::int64_t>(0, selection_.endFrame - std::int64_t(kMinSeconds * rate())));
    selectionChanged();
}

// The end stays put and the start is held between kMaxSeconds and kMinSeconds before it, never
// below 0. If the maximum were 30 s, a start dragged to 5 s with the end at 50 s would stop at 20
// s.
void ToneMakerViewController::moveStart(double seconds) {
    const double end = endSeconds();
    seconds = std::clamp(seconds, std::max(0.0, end - ToneCut::kMaxSeconds),
                         std::max(0.0, end - kMinSeconds));
    // Rounded to the nearest frame, so repeated small steps do not each lose a part of a frame.
    selection_.startFrame = std::int64_t(std::llround(seconds * rate()));
    selectionChanged();
}

void ToneMakerViewController::moveEnd(double seconds) {
    const double start = startSeconds();
    // Both limits are capped by the duration. With less than kMinSeconds left after the start they
    // coincide, and the end lands on the end of the file.
    seconds = std::clamp(seconds, std::min(start + kMinSeconds, duration()),
                         std::min(start + ToneCut::kMaxSeconds, duration()));
    selection_.endFrame = std::int64_t(std::llround(seconds * rate()));
    selectionChanged();
}

// Brings the view in line with selection_ without altering it, so it has to follow each change of
// the frames. A resize or an appearance may call it freely.
void ToneMakerViewController::selectionChanged() {
    if (startHandle_)
        startHandle_->place();
    if (endHandle_)
        endHandle_->place();
    if (lengthLabel_) {
        const QString text = tr("Selection %1 long").arg(timeText(endSeconds() - startSeconds()));
        lengthLabel_->setText(text);
        lengthLabel_->setAccessibleName(text);
    }
    if (startHandle_ && endHandle_) {
        // The handle's own name carries its position; the length goes with it.
        const QString length = lengthLabel_ ? lengthLabel_->text() : QString();
        startHandle_->setAccessibleDescription(length);
        endHandle_->setAccessibleDescription(length);
    }
    if (overview_)
        overview_->update();
    if (zoom_)
        zoom_->update();
}

double ToneMakerViewController::playHead() const {
    if (!playing_)
        return -1;
    // Worked out from the wall clock, not asked of the audio module: 2500 ms into a selection that
    // starts at 10 s the head is at 12.5 s.
    const double elapsed = (QDateTime::currentMSecsSinceEpoch() - playStartedMs_) / 1000.0;
    return startSeconds() + elapsed;
}

// Each failure returns before playing_ is set, so the button still reads "Play" and no timer runs.
void ToneMakerViewController::play() {
    auto* module = audioModule();
    if (!module)
        return;
    // Cut anew at each press, so the sound matches the handles and fades of that moment.
    auto wave = ToneCut::wave(*file_, selection_);
    if (!wave) {
        showAlert(wave.error());
        return;
    }
    const auto path = Directories::temporary() / kSelectionFileName;
    if (auto written = Files::writeAtomically(path, *wave); !written) {
        showAlert(written.error());
        return;
    }
    if (const OSStatus status = module->playFileRef(path.string()); status != noErr) {
        Utilities::soundCouldNotStart(status, false);
        return;
    }
    // Taken from the module and not assumed from noErr; if it is not running, the screen stays
    // idle.
    playing_ = module->isRunning();
    if (!playing_)
        return;
    // playHead counts from here, so the time spent cutting and writing the file is left out.
    playStartedMs_ = QDateTime::currentMSecsSinceEpoch();
    if (meter_)
        PlayQueueLevelMeter::attach(*meter_, *module);
    if (playTimer_)
        playTimer_->start();
    if (playButton_) {
        playButton_->setText(tr("Stop"));
        playButton_->setAccessibleName(tr("Stop playing the selection"));
    }
}

void ToneMakerViewController::stopPlaying() {
    // Only a sound this screen started is stopped, as the module also serves the rest of the app.
    // The idle state below is restored either way.
    if (playing_)
        if (auto* module = audioModule())
            module->stopAllAudio();
    playbackQueueStopped();
}

void ToneMakerViewController::playbackQueueStopped() {
    // Cleared first, so that the repaints at the end find no play head to draw.
    playing_ = false;
    if (meter_)
        PlayQueueLevelMeter::detach(*meter_);
    if (playTimer_)
        playTimer_->stop();
    if (playButton_) {
        playButton_->setText(tr("Play"));
        playButton_->setAccessibleName(tr("Play the selection"));
    }
    if (overview_)
        overview_->update();
    if (zoom_)
        zoom_->update();
}

void ToneMakerViewController::next() {
    // Checked before a name is asked for, so a selection that cannot be cut is refused early.
    if (auto checked = ToneCut::check(*file_, selection_); !checked) {
        showAlert(checked.error());
        return;
    }
    if (namePanel_)
        namePanel_->show();
    if (nameField_) {
        // Only an empty field is filled, so pressing "Next" again keeps a typed name. The
        // suggestion drops just the last suffix: "song.live.mp3" gives "song.live".
        if (nameField_->text().isEmpty())
            nameField_->setText(
                QFileInfo(QString::fromStdString(file_->displayName())).completeBaseName());
        nameField_->selectAll();
        nameField_->setFocus(Qt::OtherFocusReason);
    }
}

void ToneMakerViewController::save() {
    // Trimmed, so a name made of spaces counts as empty.
    const std::string name = nameField_ ? nameField_->text().trimmed().toStdString() : "";
    if (name.empty()) {
        showAlert(tr("Give the tone a name.").toStdString());
        return;
    }
    stopPlaying();
    // Cut again from the current selection: the handles stay movable after next(), so its earlier
    // check may no longer hold.
    auto wave = ToneCut::wave(*file_, selection_);
    if (!wave) {
        showAlert(wave.error());
        return;
    }
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    // The wave is moved into the request and cannot be used afterwards. The loading display comes
    // down before the reply is looked at, so no return leaves it up.
    auto reply = CommunicationManager::toneUploadRequestWithWave(std::move(*wave), name);
    if (app)
        app->hideLoading();
    // The user stopped waiting: no message is shown, and the screen stays with its selection and
    // name for another try.
    if (reply->wasGivenUp())
        return;
    if (reply->hasError()) {
        showAlert(reply->errorMessage().value_or(tr("The tone could not be saved.").toStdString()));
        return;
    }
    QLOG("Tone saved");
    // Reached only by a reply without an error, and called before the pop brings back the screen
    // beneath.
    ListSource::ownItemsChanged();
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void ToneMakerViewController::showAlert(const std::string& message) {
    auto* alert = UIAlertView::create("", message, tr("OK").toStdString(), {});
    alert->show();
}
