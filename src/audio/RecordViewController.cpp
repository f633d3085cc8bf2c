/*
 * Takes a voice recording from the first load to the upload: it fetches the tone and its limits,
 * toggles recording with one button and passes the result to a preview. Widgets are bound in
 * viewDidLoad and may be missing, so each use checks for null. The screen holds the audio module's
 * delegate slot from viewDidAppear until viewWillDisappear. The bar's length comes from the
 * fetched limits, and whether "Next" uploads depends on the recorder's packet count, not on state
 * kept here.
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

namespace {

/// The screen's bar as the progress listener sees it. The listener may outlive the layout's
/// widget for a moment, so the widget is watched.
class ProgressBarAdapter final : public ProgressView {
  public:
    explicit ProgressBarAdapter(UIProgressView* bar) : bar_(bar) {}
    void setProgress(float value) override {
        if (bar_)
            bar_->setProgress(value);
    }
    // A bar that has been destroyed reads as empty.
    float progress() const override { return bar_ ? bar_->progress() : 0.0f; }

  private:
    QPointer<UIProgressView> bar_;
};

} // namespace

RecordViewController::RecordViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {
    navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        "Next", UIBarButtonItemStyle::Done, [this](UIBarButtonItem&) { onNextButtonClick(); }));
    addAction("record:", [this](QObject* sender) { record(sender); });
    addAction("play:", [this](QObject* sender) { play(sender); });
}

RecordViewController::RecordViewController(std::string nibName,
                                           std::shared_ptr<ToneMenuItem> menuItem)
    : RecordViewController(std::move(nibName)) {
    // The other constructor has already run, so the "Next" button and both actions exist here. A
    // null item leaves the title alone and later keeps viewDidAppear from requesting anything.
    menuItem_ = std::move(menuItem);
    if (menuItem_)
        setTitle(menuItem_->menuText());
}

RecordViewController::~RecordViewController() {
    // Another screen may have taken the delegate slot by now; only this screen's own registration
    // is cleared.
    if (auto* module = audioModule(); module && module->delegate() == this)
        module->setDelegate(nullptr);
    if (progressBarListener_)
        progressBarListener_->stopTimer();
}

// Null when there is no application delegate or it has no audio module, so callers must test the
// result.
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
    if (recordButton_)
        Utilities::setImageForUIButton(*recordButton_, UIImage::imageNamed("record.png"));
    if (recordingText_)
        recordingText_->hide();
    if (loadingView_)
        loadingView_->hide();
}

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
    // Fetches only while there is a menu item and no tone yet, so returning from the preview does
    // not request again. If the tone response came back null, the next appearance tries once more.
    if (menuItem_ && !toneResponse_) {
        QLOG("Loading ToneResponse");
        if (loadingView_) {
            loadingView_->show();
            loadingView_->raise();
        }
        auto* app = Utilities::getApplicationDelegate();
        if (app)
            app->showLoading();
        toneResponse_ = CommunicationManager::toneRequestWithImageId(menuItem_->referenceString(),
                                                                     -1, ".mid", 0);
        toneInfoResponse_ =
            CommunicationManager::toneInfoRequestWithImageId(menuItem_->referenceString());
        QLOG("Done Loading ToneResponse");
        if (loadingView_)
            loadingView_->hide();
        if (app)
            app->hideLoading();
        // Needs toneInfoResponse_, so it runs after both requests have returned.
        reloadDataToView();
    } else {
        QLOG("Error Loading ToneResponse");
    }
    if (loadingView_)
        loadingView_->hide();
}

void RecordViewController::viewWillDisappear(bool) {
    QLOG("View Disapearing");
    // Cleared before the stop, so a playbackQueueStopped call that the stop causes does not reach
    // this screen.
    if (auto* module = audioModule())
        module->setDelegate(nullptr);
    stopRecord();
}

void RecordViewController::reloadDataToView() {
    const std::int32_t maxRecordTime = toneInfoResponse_ ? toneInfoResponse_->maxRecordTime() : 0;
    // Whole-number division drops the fraction: 30500 ms shows as "0:30". Without tone information
    // the label shows "0:0".
    if (timeRemaining_)
        timeRemaining_->setText("0:" + Utilities::stringFromInt(maxRecordTime / 1000));
    if (timeElapsed_)
        timeElapsed_->setText(std::string("0:00"));
}

void RecordViewController::record(QObject*) {
    QLOG("RecordBtn: Clicked");
    auto* module = audioModule();
    if (!module)
        return;
    // True during playback too, so pressing the button while the recording plays back stops it and
    // starts nothing new.
    if (module->isRunning()) {
        if (recordButton_) {
            Utilities::setImageForUIButton(*recordButton_, UIImage::imageNamed("record.png"));
            recordButton_->setAccessibleName("Record");
        }
        stopRecord();
        return;
    }
    if (const OSStatus status = module->recordToFileRef(kRecordingFileName); status != noErr) {
        // Nothing records: the button stays a record button and no bar fills.
        Utilities::soundCouldNotStart(status, true);
        return;
    }
    // Milliseconds to seconds, dividing by a double to keep the fraction: 30500 gives 30.5.
    // Without tone information the total is 0.
    const double total = (toneInfoResponse_ ? toneInfoResponse_->maxRecordTime() : 0) / 1000.0;
    // Stops the previous recording's listener before it is replaced, so two timers never drive the
    // same bar.
    if (progressBarListener_)
        progressBarListener_->stopTimer();
    // Made only after the start has succeeded, because it is given the queue of the recording now
    // running.
    progressBarListener_ = std::make_unique<AQProgressBarListener>(
        std::make_shared<ProgressBarAdapter>(progressBar_.data()), module->getRecordQueue(), 0.0f,
        static_cast<float>(total));
    progressBarListener_->startTimer();
    if (recordingText_)
        recordingText_->show();
    if (recordButton_) {
        Utilities::setImageForUIButton(*recordButton_, UIImage::imageNamed("stop.png"));
        recordButton_->setAccessibleName("Stop recording");
    }
    if (recordingText_)
        Animations::doOpacityPulseAnimationWithView(recordingText_);
}

// Stops playback as well as recording, and may be called when nothing runs. Hiding the text also
// matters to onNextButtonClick, which takes a visible text to mean that a recording is under way.
void RecordViewController::stopRecord() {
    if (auto* module = audioModule())
        module->stopAllAudio();
    if (progressBarListener_)
        progressBarListener_->stopTimer();
    if (recordingText_)
        recordingText_->hide();
}

void RecordViewController::play(QObject*) {
    // Builds the path from the temporary directory and the same name given to the recorder.
    // playFileRef stops a running recording before it opens the file.
    if (auto* module = audioModule())
        if (const OSStatus status =
                module->playFileRef((Directories::temporary() / kRecordingFileName).string());
            status != noErr)
            Utilities::soundCouldNotStart(status, false);
}

void RecordViewController::stopPlayQueue() {
    if (auto* module = audioModule())
        module->stopAllAudio();
}

void RecordViewController::onNextButtonClick() {
    // The recording must end before the packet count is tested below, since the count is final
    // only once the recorder has stopped.
    if (isRecordingTextShowing())
        stopRecord();
    QLOG("NextButton: Clicked");
    auto* module = audioModule();
    auto preview = PlaybackViewController::create("PlaybackView", toneResponse_);
    // With no packets written the upload is skipped and the preview opens with the theme tone
    // alone.
    if (module && module->audioRecorder().mPacketsWritten.load() != 0) {
        auto* app = Utilities::getApplicationDelegate();
        if (app)
            app->showLoading();
        std::shared_ptr<ToneUploadResponse> upload =
            CommunicationManager::sendUploadRequestWithThemeId(
                Utilities::stringFromInt(toneInfoResponse_ ? toneInfoResponse_->imageId() : 0),
                kRecordingFileName);
        // Returns before the preview is pushed, so the user stays here. The packet count is
        // untouched, and pressing "Next" again repeats the upload.
        if (upload->hasError()) {
            if (app)
                app->hideLoading();
            // shared_from_this requires that a shared_ptr owns this screen, as create() arranges.
            // The alert gets a weak pointer and does not keep the screen alive.
            Utilities::dispachErrorWithResponse(
                *upload, std::weak_ptr<UIAlertViewDelegate>(
                             std::static_pointer_cast<RecordViewController>(shared_from_this())));
            return;
        }
        preview->setUploadResponse(std::move(upload));
        if (app)
            app->hideLoading();
    }
    if (auto* nav = navigationController())
        nav->pushViewController(preview, true);
}

void RecordViewController::alertViewDidDismissWithButtonIndex(UIAlertView&, int) {
    QLOG("alertViewCancel called");
}
