/*
 * Records the user's voice to one fixed file, lets it be heard again, then uploads it and pushes
 * the preview. The first appearance fetches the tone and its info, whose maximum record time sets
 * the progress bar's range. The recorder's packet count is what the rest hangs on: it tells
 * whether there is a recording, how long it is and which buttons work. Starting and stopping
 * refresh the buttons through updateControls, and a timer keeps the elapsed label current in
 * between. Going back while there is a recording asks the user first.
 */
#include "RecordViewController.h"

#include "AQProgressBarListener.h"
#include "AQRecorder.h"
#include "AudioModule.h"
#include "CommunicationManager.h"
#include "PlaybackViewController.h"
#include "QuillorasAppDelegate.h"
#include "ToneMenuItem.h"
#include "Utilities.h"
#include "UtilitiesUI.h"

#include "Animations.h"
#include "Directories.h"
#include "Log.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIProgressView.h"

#include <QLocale>

#include <algorithm>
#include <cstdio>

namespace {

/// The screen's bar as the progress listener sees it. The listener may outlive the layout's
/// widget for a moment, so the widget is watched.
class ProgressBarAdapter final : public ProgressView {
  public:
    explicit ProgressBarAdapter(UIProgressView* bar) : bar_(bar) {}
    // When the widget is destroyed the QPointer turns null: updates are then dropped and
    // progress() answers 0.
    void setProgress(float value) override {
        if (bar_)
            bar_->setProgress(value);
    }
    float progress() const override { return bar_ ? bar_->progress() : 0.0f; }

  private:
    QPointer<UIProgressView> bar_;
};

} // namespace

RecordViewController::RecordViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {
    navigationItem().setRightBarButtonItem(
        std::make_shared<UIBarButtonItem>(tr("Next").toStdString(), UIBarButtonItemStyle::Done,
                                          [this](UIBarButtonItem&) { onNextButtonClick(); }));
    addAction("record:", [this](QObject* sender) { record(sender); });
    addAction("play:", [this](QObject* sender) { play(sender); });
    // A few updates a second: the label shows whole seconds.
    clock_.setInterval(200);
    // The lambda can use this freely because clock_ is a member: the timer and its connection end
    // with the screen.
    QObject::connect(&clock_, &QTimer::timeout, [this] { showElapsed(); });
}

RecordViewController::RecordViewController(std::string nibName,
                                           std::shared_ptr<ToneMenuItem> menuItem)
    : RecordViewController(std::move(nibName)) {
    menuItem_ = std::move(menuItem);
    if (menuItem_)
        setTitle(menuItem_->menuText());
}

RecordViewController::~RecordViewController() {
    // Cleared only while it is still this screen, so a delegate registered later by another screen
    // stays in place.
    if (auto* module = audioModule(); module && module->delegate() == this)
        module->setDelegate(nullptr);
    if (progressBarListener_)
        progressBarListener_->stopTimer();
}

// Null when there is no app delegate or no module yet. The hasAudioModule check matters because
// the app delegate's accessor would otherwise create one.
AudioModule* RecordViewController::audioModule() const {
    auto* app = Utilities::getApplicationDelegate();
    return app && app->hasAudioModule() ? &app->audioModule() : nullptr;
}

void RecordViewController::viewDidLoad() {
    progressBar_ = outlet<UIProgressView>("progressBar");
    recordButton_ = outlet<UIButton>("recordButton");
    recordingText_ = outlet<UILabel>("recordingText");
    timeRemaining_ = outlet<UILabel>("timeRemaining");
    timeElapsed_ = outlet<UILabel>("timeElapsed");
    loadingView_ = outlet<QWidget>("loadingView");
    // The layout's meter stays detached: a recording shows its progress in the bar instead.
    levelMeter_ = outlet<LevelMeterView>("levelMeter");
    playButton_ = outlet<UIButton>("playButton");
    if (recordButton_)
        Utilities::setImageForUIButton(*recordButton_, UIImage::imageNamed("record.png"));
    if (recordingText_)
        recordingText_->hide();
    if (loadingView_)
        loadingView_->hide();
}

// The label doubles as the sign that a recording is in progress: record() shows it, stopRecord()
// hides it and onNextButtonClick relies on it.
bool RecordViewController::isRecordingTextShowing() const {
    return recordingText_ && !recordingText_->isHidden();
}

void RecordViewController::viewDidAppear(bool) {
    auto* module = audioModule();
    // An untouched bar means no recording was made on this screen: one left behind by an
    // earlier screen must not count. Coming back from the preview keeps the last recording.
    if (module && progressBar_ && progressBar_->progress() == 0.0f)
        module->audioRecorder().Reset();
    if (module)
        module->setDelegate(this);
    updateControls();
    // The tone is kept once fetched, so only an appearance without one goes to the server.
    if (menuItem_ && !toneResponse_) {
        QLOG("Loading ToneResponse");
        // The loading sheet is the one indicator.
        auto* app = Utilities::getApplicationDelegate();
        if (app)
            app->showLoading();
        toneResponse_ = CommunicationManager::toneRequestWithImageId(menuItem_->referenceString(),
                                                                     -1, ".mid", 0);
        if (toneResponse_->wasGivenUp()) {
            // The user stopped waiting: back to the list he tapped in, at once.
            toneResponse_.reset();
            // With toneResponse_ reset, a later appearance would fetch again. The top-controller
            // test is needed because the stack may have changed during the wait, and a pop would
            // then remove some other screen.
            if (app)
                app->hideLoading();
            if (auto* nav = navigationController(); nav && nav->topViewController() == this)
                nav->popViewControllerAnimated(false);
            return;
        }
        // Requested only after the check above, so a user who gave up on the tone does not have to
        // wait for a second reply.
        toneInfoResponse_ =
            CommunicationManager::toneInfoRequestWithImageId(menuItem_->referenceString());
        QLOG("Done Loading ToneResponse");
        if (loadingView_)
            loadingView_->hide();
        if (app)
            app->hideLoading();
        reloadDataToView();
    } else {
        // Coming back with the tone already loaded also lands here, and nothing is fetched.
        QLOG("Error Loading ToneResponse");
    }
    if (loadingView_)
        loadingView_->hide();
}

void RecordViewController::viewWillDisappear(bool) {
    QLOG("View Disapearing");
    // With the delegate gone first, the stop below is not reported back here. stopRecord ends
    // playback as well as recording, since the module stops all audio.
    if (auto* module = audioModule())
        module->setDelegate(nullptr);
    stopRecord();
}

namespace {

/// "0:15", "1:05": minutes and two-digit seconds, in the digits the user's locale writes.
std::string clockText(int minutes, int seconds) {
    const QLocale locale;
    QString secondsText = locale.toString(seconds);
    // toString writes 5 as a single digit, so a zero goes in front. It is the locale's own zero,
    // as a plain "0" would mix two sets of digits in some languages.
    if (seconds < 10)
        secondsText.prepend(locale.zeroDigit());
    return (locale.toString(minutes) + QLatin1Char(':') + secondsText).toStdString();
}

} // namespace

void RecordViewController::reloadDataToView() {
    // The limit is in milliseconds and integer division drops the rest: 15500 / 1000 gives 15,
    // shown as "0:15". Without the info reply it counts as 0.
    const std::int32_t maxRecordTime = toneInfoResponse_ ? toneInfoResponse_->maxRecordTime() : 0;
    if (timeRemaining_)
        timeRemaining_->setText(QLocale().toString(0).toStdString() + ":" +
                                QLocale().toString(maxRecordTime / 1000).toStdString());
    if (timeElapsed_)
        timeElapsed_->setText(clockText(0, 0));
}

void RecordViewController::record(QObject*) {
    QLOG("RecordBtn: Clicked");
    auto* module = audioModule();
    if (!module)
        return;
    // The module also counts as running during playback, so a press then only stops the sound; it
    // takes another press to record.
    if (module->isRunning()) {
        if (recordButton_) {
            Utilities::setImageForUIButton(*recordButton_, UIImage::imageNamed("record.png"));
            recordButton_->setAccessibleName(tr("Record"));
        }
        stopRecord();
        return;
    }
    if (const OSStatus status = module->recordToFileRef(kRecordingFileName); status != noErr) {
        // Nothing records: the button stays a record button and no bar fills.
        updateControls();
        Utilities::soundCouldNotStart(status, true);
        return;
    }
    // Divided as a double, unlike the label's figure, so the bar keeps the fraction: 15500 ms
    // becomes 15.5 s.
    const double total = (toneInfoResponse_ ? toneInfoResponse_->maxRecordTime() : 0) / 1000.0;
    // The previous listener's timer is stopped before the object is replaced, so that an old
    // recording cannot go on moving the bar.
    if (progressBarListener_)
        progressBarListener_->stopTimer();
    progressBarListener_ = std::make_unique<AQProgressBarListener>(
        std::make_shared<ProgressBarAdapter>(progressBar_.data()), module->getRecordQueue(), 0.0f,
        static_cast<float>(total));
    progressBarListener_->startTimer();
    if (recordingText_)
        recordingText_->show();
    if (recordButton_) {
        Utilities::setImageForUIButton(*recordButton_, UIImage::imageNamed("stop.png"));
        recordButton_->setAccessibleName(tr("Stop recording"));
    }
    if (recordingText_)
        Animations::doOpacityPulseAnimationWithView(recordingText_);
    startCounting(Counting::Recording);
    updateControls();
}

// Also called when nothing is being recorded, on leaving the screen for instance, so each step has
// to be harmless at rest. The packet count is left alone, which keeps the recording available for
// listening and upload.
void RecordViewController::stopRecord() {
    // The audio has to stop before the label and the buttons are refreshed: both ask hasRecording,
    // which answers no while the recorder runs.
    if (auto* module = audioModule())
        module->stopAllAudio();
    if (progressBarListener_)
        progressBarListener_->stopTimer();
    if (recordingText_)
        recordingText_->hide();
    playing_ = false;
    stopCounting();
    updateControls();
}

void RecordViewController::play(QObject*) {
    auto* module = audioModule();
    if (!module)
        return;
    // Listen again while the recording plays stops it.
    if (playing_) {
        stopPlayQueue();
        return;
    }
    if (!hasRecording())
        return;
    // recordToFileRef is given the bare file name, but playback needs the full path in the
    // temporary directory; both must lead to the same file.
    if (const OSStatus status =
            module->playFileRef((Directories::temporary() / kRecordingFileName).string());
        status != noErr) {
        Utilities::soundCouldNotStart(status, false);
        return;
    }
    // Taken from the module instead of being assumed, so a sound that is already over leaves the
    // button at "Listen" and starts no clock.
    playing_ = module->isRunning();
    if (playing_)
        startCounting(Counting::Playing);
    updateControls();
}

// Unlike stopRecord, this leaves the progress bar's listener and the recording label as they are.
void RecordViewController::stopPlayQueue() {
    if (auto* module = audioModule())
        module->stopAllAudio();
    playing_ = false;
    stopCounting();
    updateControls();
}

// The stops made from this screen clear playing_ themselves, so a report that arrives after one of
// them changes nothing.
void RecordViewController::playbackQueueStopped() {
    // A stop that a newer start overtook is not the end of what plays now (the module says).
    if (!playing_)
        return;
    playing_ = false;
    stopCounting();
    updateControls();
}

// Packets are counted while the recording is still being made, so the count alone is not enough:
// the recorder must also have stopped.
bool RecordViewController::hasRecording() const {
    AudioModule* module = audioModule();
    return module && !module->audioRecorder().IsRunning() &&
           module->audioRecorder().mPacketsWritten.load() > 0;
}

double RecordViewController::recordedSeconds() const {
    AudioModule* module = audioModule();
    if (!module)
        return 0.0;
    const AQRecorder& recorder = module->audioRecorder();
    // Treats each packet as one audio frame, as in linear PCM, so packets over sample rate gives
    // seconds: 12000 packets at 8000 Hz are 1.5 s. The fallback rate avoids a division by zero
    // when the format is not set.
    const double rate = recorder.mFormat.mSampleRate > 0 ? recorder.mFormat.mSampleRate : 8000.0;
    return double(recorder.mPacketsWritten.load()) / rate;
}

// Everything is worked out anew from the recorder and playing_, so this may be called at any time.
// During a recording Next is enabled, while the play button is not, because hasRecording is false
// until the recorder stops.
void RecordViewController::updateControls() {
    AudioModule* module = audioModule();
    const bool recording = module && module->audioRecorder().IsRunning();
    // Next during a recording stops it and goes on with it.
    if (auto next = navigationItem().rightBarButtonItem())
        next->setEnabled(recording || hasRecording());
    if (playButton_) {
        playButton_->setEnabled(playing_ || hasRecording());
        //: The record screen's button that plays the recording back, or stops it.
        playButton_->setText(playing_ ? tr("Stop") : tr("Listen"));
        playButton_->setAccessibleName(playing_ ? tr("Stop playing the recording")
                                                : tr("Play the recording"));
    }
}

void RecordViewController::startCounting(Counting what) {
    counting_ = what;
    counted_.start();
    // Drawn at once because the first timer tick comes only after 200 ms, and the old figure would
    // stay until then.
    showElapsed();
    clock_.start();
}

void RecordViewController::stopCounting() {
    // Set before the label is drawn, so it goes back to the recording's full length and does not
    // stay at the last playing position.
    counting_ = Counting::None;
    clock_.stop();
    showElapsed();
}

void RecordViewController::showElapsed() {
    if (!timeElapsed_)
        return;
    double seconds = 0.0;
    switch (counting_) {
    case Counting::Recording:
        seconds = recordedSeconds();
        break;
    case Counting::Playing:
        // The playing position is wall-clock time, which can run past the end before the stop is
        // reported, so it is capped: 6.1 s elapsed on a 5.4 s recording shows "0:05", not "0:06".
        seconds = std::min(double(counted_.elapsed()) / 1000.0, recordedSeconds());
        break;
    case Counting::None:
        // At rest the label says how long the recording is.
        seconds = hasRecording() ? recordedSeconds() : 0.0;
        break;
    }
    // The fraction is cut off, not rounded: 65.9 becomes 65, which is 1 minute and 5 seconds,
    // "1:05".
    const int whole = static_cast<int>(seconds);
    timeElapsed_->setText(clockText(whole / 60, whole % 60));
}

void RecordViewController::onNextButtonClick() {
    // A recording in progress is ended before its packets are checked and the file is uploaded.
    if (isRecordingTextShowing())
        stopRecord();
    QLOG("NextButton: Clicked");
    auto* module = audioModule();
    // Without a recording there is nothing to go on with: the theme tone itself is no voice
    // tone of the user's (Next is disabled then; this holds for any other caller).
    if (!module || module->audioRecorder().mPacketsWritten.load() == 0) {
        updateControls();
        return;
    }
    // Built with the tone but pushed only after a successful upload. On an error it is dropped,
    // and the user stays here with the recording still in place.
    auto preview = PlaybackViewController::create("PlaybackView", toneResponse_);
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    std::shared_ptr<ToneUploadResponse> upload = CommunicationManager::sendUploadRequestWithThemeId(
        Utilities::stringFromInt(toneInfoResponse_ ? toneInfoResponse_->imageId() : 0),
        kRecordingFileName);
    if (upload->hasError()) {
        if (app)
            app->hideLoading();
        Utilities::dispachErrorWithResponse(*upload, this);
        return;
    }
    preview->setUploadResponse(std::move(upload));
    if (app)
        app->hideLoading();
    if (auto* nav = navigationController())
        nav->pushViewController(preview, true);
}

void RecordViewController::alertViewDidDismissWithButtonIndex(UIAlertView&, int) {
    QLOG("alertViewCancel called");
}

// Returning true lets the back button pop the screen. Returning false holds the screen, and the
// pop then comes from alertViewClickedButtonAtIndex if the user chooses "Throw Away".
bool RecordViewController::shouldPopOnBackButton() {
    auto* module = audioModule();
    const bool recording = module && module->audioRecorder().IsRunning();
    if (!recording && !hasRecording())
        return true;
    if (discardAlert_)
        return false; // already asking
    // What was recorded so far is kept while the user decides.
    if (recording) {
        if (recordButton_) {
            Utilities::setImageForUIButton(*recordButton_, UIImage::imageNamed("record.png"));
            recordButton_->setAccessibleName(tr("Record"));
        }
        stopRecord();
    }
    auto alert =
        UIAlertView::create("", tr("Your recording is not saved. Throw it away?").toStdString(),
                            tr("Keep").toStdString(), {tr("Throw Away").toStdString()});
    alert->setDelegate(this);
    // Remembered before the alert is shown: it blocks a second question and lets the click handler
    // recognise this alert.
    discardAlert_ = alert;
    alert->show();
    return false;
}

void RecordViewController::alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) {
    if (discardAlert_ != &alertView)
        return;
    // Forgotten whichever button was pressed, so that after "Keep" the next back press asks again.
    discardAlert_.clear();
    if (buttonIndex != 1)
        return;
    // Thrown away: the next record screen starts without it.
    stopRecord();
    // Reset comes after stopRecord, when neither recording nor playback is using the recorder's
    // result any more.
    if (auto* module = audioModule())
        module->audioRecorder().Reset();
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
