#pragma once

#include "AudioModuleDelegate.h"
#include "ToneCut.h"
#include "UIViewController.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class AudioModule;
class LevelMeterView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
class SoundFile;
class WaveformDecoder;

/// Makes a tone from one of the user's own sound files: the whole file in one strip and the
/// selection zoomed in another, a handle for its start and one for its end (dragged, or moved
/// by the arrow keys, 0.1 s a step and 1 s with Shift), fades in and out, the selection played
/// through the audio module with the level meter and a play head, then "Next" for a name and
/// "Save", which cuts the selection, uploads it and goes back to the user's own items.
///
/// The file's waveform is decoded on a thread of its own and drawn as it comes. A file that
/// turns out not to be readable, or a refused upload, is told in an alert; the selection stays.
class ToneMakerViewController : public UIViewController, public AudioModuleDelegate {
    Q_OBJECT
  public:
    /// The shortest selection the handles leave, in seconds.
    static constexpr double kMinSeconds = 0.1;
    /// What the arrow keys move a handle by, in seconds; Shift moves it by kBigStep.
    static constexpr double kStep = 0.1;
    static constexpr double kBigStep = 1.0;

    ToneMakerViewController(std::string nibName, std::shared_ptr<SoundFile> file);
    ~ToneMakerViewController() override;

    static std::shared_ptr<ToneMakerViewController> create(std::string nibName,
                                                           std::shared_ptr<SoundFile> file) {
        return std::make_shared<ToneMakerViewController>(std::move(nibName), std::move(file));
    }

    /// Opens the file chooser over from's window; a chosen file that opens is shown on a new
    /// tone maker pushed on from's navigation stack, one that does not is told in an alert.
    static void chooseFile(UIViewController& from);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// AudioModuleDelegate: the selection finished playing.
    void playbackQueueStopped() override;

    const ToneSelection& selection() const { return selection_; }
    /// Seconds the file lasts, as far as it is known (its true length once decoded).
    double duration() const;
    /// Moves the start (or end) handle to seconds, within the file and the tone's limits.
    void moveStart(double seconds);
    void moveEnd(double seconds);
    void play();
    void stopPlaying();
    /// "Next": asks for the tone's name.
    void next();
    /// "Save": cuts, uploads and goes back to the list it came from.
    void save();

  private:
    class Strip;
    class Handle;

    double rate() const;
    double startSeconds() const;
    double endSeconds() const;
    void selectionChanged();
    void decodingProgress(double fraction);
    void decodingFinished(bool ok, const std::string& message);
    void showAlert(const std::string& message);
    AudioModule* audioModule() const;
    /// Seconds into the file where the selection plays now, or a negative value.
    double playHead() const;

    std::shared_ptr<SoundFile> file_;
    ToneSelection selection_;
    bool decoded_ = false;
    bool playing_ = false;
    std::int64_t playStartedMs_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QPointer<QLabel> status_;
    QPointer<QProgressBar> progress_;
    QPointer<Strip> overview_;
    QPointer<Strip> zoom_;
    QPointer<Handle> startHandle_;
    QPointer<Handle> endHandle_;
    QPointer<QLabel> lengthLabel_;
    QPointer<QCheckBox> fadeIn_;
    QPointer<QCheckBox> fadeOut_;
    QPointer<QPushButton> playButton_;
    QPointer<LevelMeterView> meter_;
    QPointer<QPushButton> nextButton_;
    QPointer<QWidget> namePanel_;
    QPointer<QLineEdit> nameField_;
    QPointer<QPushButton> saveButton_;
    QPointer<QTimer> playTimer_;
    // Last, so that it is stopped (and its thread joined) before the rest goes.
    std::unique_ptr<WaveformDecoder> decoder_;
};
