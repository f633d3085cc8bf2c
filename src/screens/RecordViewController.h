#pragma once

#include "AudioModuleDelegate.h"

#include "LevelMeterView.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIProgressView.h"
#include "UIViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>

class AQProgressBarListener;
class AudioModule;
class ToneInfoResponse;
class ToneMenuItem;
class ToneResponse;

/// Records a personal voice tone over a theme: fetches the theme tone and the recording limits
/// once, records "recordedFile.wav" into the private temporary directory while a bar fills over
/// the longest recording time, and on "Next" uploads the recording and opens the tone preview
/// on the result. Next and Listen wait until something was recorded; the elapsed time counts
/// while recording and while the recording plays back; leaving by the back button or Escape
/// with a recording asks before it is thrown away.
class RecordViewController : public UIViewController,
                             public UIAlertViewDelegate,
                             public AudioModuleDelegate {
    Q_DECLARE_TR_FUNCTIONS(RecordViewController)

  public:
    static constexpr const char* kRecordingFileName = "recordedFile.wav";

    RecordViewController(std::string nibName, std::shared_ptr<ToneMenuItem> menuItem);
    explicit RecordViewController(std::string nibName);
    ~RecordViewController() override;

    static std::shared_ptr<RecordViewController> create(std::string nibName,
                                                        std::shared_ptr<ToneMenuItem> menuItem) {
        return std::make_shared<RecordViewController>(std::move(nibName), std::move(menuItem));
    }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    /// Shows the longest recording time in whole seconds and the elapsed time "0:00".
    void reloadDataToView();
    /// The record button: stops whatever runs, or starts a recording when nothing does.
    void record(QObject* sender);
    void stopRecord();
    /// Plays the recording back.
    void play(QObject* sender);
    void stopPlayQueue();
    /// The "Next" button: uploads the recording, if one was made, and opens the preview.
    void onNextButtonClick();

    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;
    /// AudioModuleDelegate: the recording finished playing back.
    void playbackQueueStopped() override;
    /// With a recording that would be lost, asks first.
    bool shouldPopOnBackButton() override;

    /// Something was recorded on this screen and is not recording any more.
    bool hasRecording() const;

    const std::shared_ptr<ToneMenuItem>& menuItem() const { return menuItem_; }
    const std::shared_ptr<ToneResponse>& toneResponse() const { return toneResponse_; }
    const std::shared_ptr<ToneInfoResponse>& toneInfoResponse() const { return toneInfoResponse_; }
    AQProgressBarListener* progressBarListener() const { return progressBarListener_.get(); }
    UIProgressView* progressBar() const { return progressBar_.data(); }
    UIButton* recordButton() const { return recordButton_.data(); }
    UILabel* recordingText() const { return recordingText_.data(); }
    UILabel* timeRemaining() const { return timeRemaining_.data(); }
    UILabel* timeElapsed() const { return timeElapsed_.data(); }
    QWidget* loadingView() const { return loadingView_.data(); }
    UIButton* playButton() const { return playButton_.data(); }

  private:
    AudioModule* audioModule() const;
    bool isRecordingTextShowing() const;
    /// Next and Listen as what was recorded allows; Listen says whether it plays.
    void updateControls();
    enum class Counting { None, Recording, Playing };
    void startCounting(Counting what);
    void stopCounting();
    /// Shows the elapsed time of what is counted, or the recording's length.
    void showElapsed();
    /// Seconds recorded so far.
    double recordedSeconds() const;

    std::shared_ptr<ToneMenuItem> menuItem_;
    std::shared_ptr<ToneResponse> toneResponse_;
    std::shared_ptr<ToneInfoResponse> toneInfoResponse_;
    std::unique_ptr<AQProgressBarListener> progressBarListener_;
    QPointer<UIProgressView> progressBar_;
    QPointer<UIButton> recordButton_;
    QPointer<UILabel> recordingText_;
    QPointer<UILabel> timeRemaining_;
    QPointer<UILabel> timeElapsed_;
    QPointer<QWidget> loadingView_;
    QPointer<LevelMeterView> levelMeter_;
    QPointer<UIButton> playButton_;
    QPointer<UIAlertView> discardAlert_;
    QTimer clock_;
    QElapsedTimer counted_;
    Counting counting_ = Counting::None;
    bool playing_ = false;
};
