#pragma once

#include "AudioModuleDelegate.h"

#include "LevelMeterView.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIProgressView.h"
#include "UIViewController.h"

#include <QPointer>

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
/// on the result (or on the theme tone alone when nothing was recorded).
class RecordViewController : public UIViewController,
                             public UIAlertViewDelegate,
                             public AudioModuleDelegate {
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

  private:
    AudioModule* audioModule() const;
    bool isRecordingTextShowing() const;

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
};
