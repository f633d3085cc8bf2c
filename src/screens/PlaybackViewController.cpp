/*
 * Plays a tone and passes it on through one of three server actions. The first appearance starts
 * playback by itself; from then on the play control toggles it, and the button image, the audio
 * module and the level meter are changed together. The bar button opens a sheet whose choice leads
 * to an e-mail alert or prompt, the share screen or a save, and these paths ask itemIdentifier
 * which item to act on. Requests hand back their reply directly, so the loading sheet goes up
 * before them and comes down after.
 */
#include "PlaybackViewController.h"

#include "CommunicationManager.h"
#include "EMailPromptViewController.h"
#include "PlayQueueLevelMeter.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "ShareViewController.h"
#include "Utilities.h"
#include "UtilitiesUI.h"

#include "LevelMeterView.h"
#include "Log.h"
#include "RunLoop.h"
#include "UIButton.h"
#include "UINavigationController.h"
#include "UITextField.h"

#include <string_view>

PlaybackViewController::PlaybackViewController(std::string nibName)
    : UIViewController(std::move(nibName)) {
    navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        tr("Save").toStdString(), UIBarButtonItemStyle::Done,
        [this](UIBarButtonItem& sender) { onNextButtonClick(&sender); }));
    addAction("stopPlayButton:", [this](QObject* sender) { stopPlayButton(sender); });
}

// The delegated constructor has already wired the bar button and the play action, so only the tone
// and the title are left to set.
PlaybackViewController::PlaybackViewController(std::string nibName,
                                               std::shared_ptr<ToneResponse> toneResponse)
    : PlaybackViewController(std::move(nibName)) {
    toneResponse_ = std::move(toneResponse);
    setTitle(tr("Preview").toStdString());
    autoMusicPlayed_ = false;
}

PlaybackViewController::~PlaybackViewController() {
    // Another screen may have registered itself since, and its registration must survive this
    // one's end; hence the comparison.
    if (auto* module = audioModule(); module && module->delegate() == this)
        module->setDelegate(nullptr);
}

// Asks hasAudioModule first because the app delegate's audioModule() creates a module when there
// is none. A lookup from here, the destructor's included, thus never makes one; callers must
// expect null.
AudioModule* PlaybackViewController::audioModule() const {
    auto* app = Utilities::getApplicationDelegate();
    return app && app->hasAudioModule() ? &app->audioModule() : nullptr;
}

void PlaybackViewController::viewDidLoad() {
    levelMeter_ = outlet<LevelMeterView>("levelMeter");
    stopButton_ = outlet<UIButton>("stopButton");
    textField_ = outlet<UITextField>("textField");
    setStopButtonImage("play.png");
}

void PlaybackViewController::setStopButtonImage(const char* name) {
    if (!stopButton_)
        return;
    Utilities::setImageForUIButton(*stopButton_, UIImage::imageNamed(name));
    // The accessible name follows the image: "stop.png" gives "Stop" and any other name gives
    // "Play your tone", so the two cannot drift apart.
    stopButton_->setAccessibleName(std::string_view(name) == "stop.png" ? tr("Stop")
                                                                        : tr("Play your tone"));
}

void PlaybackViewController::viewDidAppear(bool) {
    QLOG("View Did Appear");
    if (auto* module = audioModule())
        module->setDelegate(this);
    // Every appearance shows the tone's own title again, dropping an earlier edit.
    if (textField_ && toneResponse_)
        textField_->setText(toneResponse_->title());
    // The flag is set whether or not the sound could start, so coming back from a pushed screen
    // does not begin playing again.
    if (!autoMusicPlayed_) {
        stopPlayButton(nullptr);
        autoMusicPlayed_ = true;
    }
}

void PlaybackViewController::viewWillDisappear(bool) {
    QLOG("View Disapearing");
    auto* module = audioModule();
    if (module) {
        // The delegate is cleared before the stop, so that stopping the audio here is not reported
        // back to a screen that is leaving.
        module->setDelegate(nullptr);
        module->stopAllAudio();
    }
    if (levelMeter_)
        PlayQueueLevelMeter::detach(*levelMeter_);
}

// One control for both directions: the module's own running state decides, not the image shown. A
// null sender is fine, as the first appearance passes one.
void PlaybackViewController::stopPlayButton(QObject*) {
    auto* module = audioModule();
    if (!module)
        return;
    if (module->isRunning()) {
        setStopButtonImage("play.png");
        module->stopAllAudio();
        if (levelMeter_)
            PlayQueueLevelMeter::detach(*levelMeter_);
        return;
    }
    std::string_view bytes;
    // An upload takes precedence over the theme tone. If the upload carries no file, bytes stays
    // empty; the theme tone is not played in its place.
    if (uploadResponse_) {
        if (uploadResponse_->file())
            bytes = uploadResponse_->file()->string_view();
    } else if (toneResponse_ && toneResponse_->file()) {
        bytes = toneResponse_->file()->string_view();
    }
    const auto path = Utilities::writeFileToTempDirectory("temp.mp3", bytes);
    // The player takes a path, which is why the bytes go to a file first. The stop image and the
    // meter wait for noErr, so a failed start leaves the control offering play. The false marks
    // this as playback; the record screen passes true.
    if (const OSStatus status = module->playFile(path.string()); status != noErr) {
        setStopButtonImage("play.png");
        Utilities::soundCouldNotStart(status, false);
        return;
    }
    setStopButtonImage("stop.png");
    if (levelMeter_)
        PlayQueueLevelMeter::attach(*levelMeter_, *module);
}

void PlaybackViewController::playbackQueueStopped() {
    // The module may report from the platform's audio thread; the control and the meter
    // belong to the UI thread.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // A posted call can run after the screen has gone, so it holds a weak pointer and does nothing
    // when the lock fails. The cast is needed because weak_from_this yields the base class here.
    auto apply = [weak] {
        auto self = std::static_pointer_cast<PlaybackViewController>(weak.lock());
        if (!self)
            return;
        self->setStopButtonImage("play.png");
        if (auto* module = self->audioModule())
            module->stopAllAudio();
        if (self->levelMeter_)
            PlayQueueLevelMeter::detach(*self->levelMeter_);
    };
    // On the UI thread the change takes effect before this returns; from another thread it is
    // queued and happens later.
    if (RunLoop::main().isLoopThread())
        apply();
    else
        RunLoop::main().post(apply);
}

// This overload only logs. The one without a sender is the module's callback and does the work.
void PlaybackViewController::playbackQueueStopped(QObject*) {
    QLOG("Stopped");
}

// Called with false as the sheet opens and with true as soon as a sheet button is reported,
// "Cancel" included, so the user cannot navigate away underneath the sheet.
void PlaybackViewController::setNavigationButtonsEnabled(bool enabled) {
    auto& item = navigationItem();
    for (UIBarButtonItem* button :
         {item.rightBarButtonItem(), item.backBarButtonItem(), item.leftBarButtonItem()})
        if (button)
            button->setEnabled(enabled);
    item.setHidesBackButton(!enabled);
}

void PlaybackViewController::onNextButtonClick(QObject*) {
    QLOG("NextButton Clicked");
    setNavigationButtonsEnabled(false);
    // The order of the three titles fixes the indices 0, 1 and 2 that
    // actionSheetClickedButtonAtIndex switches on; change both together.
    auto sheet = UIActionSheet::create(
        "", tr("Cancel").toStdString(), "",
        {tr("Download It").toStdString(), tr("Share It").toStdString(), tr("Save").toStdString()});
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->setDelegate(this);
    sheet->showInView(view());
}

// Needs an upload: uploadResponse_ is dereferenced without a check, and itemIdentifier calls this
// only when there is one. A missing tone or text field is sent as an empty string.
std::unique_ptr<LikeItResponse> PlaybackViewController::doLikeIt() {
    return CommunicationManager::doLikeItRequestWithImageId(
        toneResponse_ ? toneResponse_->imageIdForPassback() : std::string(),
        uploadResponse_->tempFileKey(), uploadResponse_->voiceFileKey(),
        textField_ ? textField_->textString() : std::string());
}

// With an upload, each call sends a new creation request, so an action calls this once and keeps
// the result. On nullopt the caller only has to return.
std::optional<std::string> PlaybackViewController::itemIdentifier() {
    if (uploadResponse_) {
        auto likeIt = doLikeIt();
        if (likeIt->hasError()) {
            if (auto* app = Utilities::getApplicationDelegate())
                app->hideLoading();
            Utilities::dispachErrorWithResponse(*likeIt, {});
            return std::nullopt;
        }
        return likeIt->imageId();
    }
    return toneResponse_ ? toneResponse_->imageIdForPassback() : std::string();
}

void PlaybackViewController::openEmailPrompt(bool withLoading) {
    auto* app = Utilities::getApplicationDelegate();
    auto prompt = EMailPromptViewController::create("EMailPromptView");
    // Callers pass true exactly when there is an upload, since only then does itemIdentifier go to
    // the server and make the user wait.
    if (withLoading && app)
        app->showLoading();
    auto identifier = itemIdentifier();
    if (!identifier)
        return;
    prompt->setToneId(*identifier);
    if (withLoading && app)
        app->hideLoading();
    if (auto* nav = navigationController())
        nav->pushViewController(prompt, true);
}

void PlaybackViewController::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    QLOG("clicked %d", buttonIndex);
    setNavigationButtonsEnabled(true);
    switch (buttonIndex) {
    case 0: { // "Download It"
        // A stored address is confirmed in an alert first; without one there is nothing to
        // confirm, and the prompt opens directly.
        const auto& address = Properties::sharedInstance().emailAddress();
        if (address) {
            auto alert = UIAlertView::create(
                "",
                //: %1 is the e-mail address the tone goes to.
                tr("Send tone to: %1?").arg(QString::fromStdString(*address)).toStdString(),
                tr("Change").toStdString(), {tr("Send").toStdString()});
            alert->setEscapeButtonIndex(-1); // Escape leaves it: "Change" is no cancel
            alert->setDelegate(this);
            alert->show();
        } else {
            openEmailPrompt(static_cast<bool>(uploadResponse_));
        }
        break;
    }
    case 1: // "Share It"
        doGiftIt(nullptr);
        break;
    case 2: // "Save"
        doSave(nullptr);
        break;
    default: // "Cancel"
        break;
    }
}

void PlaybackViewController::alertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex) {
    if (buttonIndex == 0) { // "Change"
        openEmailPrompt(static_cast<bool>(uploadResponse_));
        return;
    }
    if (buttonIndex != 1) // "Send"
        return;
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    const std::string address = Properties::sharedInstance().emailAddress().value_or("");
    // The request gets the address with "|0|" appended, while the closing message shows the plain
    // address; that is why both strings are kept.
    const std::string recipient = address + "|0|";
    auto identifier = itemIdentifier();
    if (!identifier)
        return;
    auto gift = CommunicationManager::giftRequestWithImageId({.imageId = *identifier,
                                                              .from = "You",
                                                              .to = recipient,
                                                              .message = "Quilloras.",
                                                              .forDownload = true});
    // The dismissal is queued before the reply is examined, so success and error both get rid of
    // the sheet.
    if (app)
        app->hideLoading();
    if (gift->hasError()) {
        Utilities::dispachErrorWithResponse(*gift, {});
        return;
    }
    Utilities::showPopupWithOkButtonWithText(
        //: %1 is the e-mail address the tone was sent to.
        tr("Tone sent to %1").arg(QString::fromStdString(address)).toStdString(), {});
}

void PlaybackViewController::doSave(QObject*) {
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    // Two requests in sequence: the debit quotes the identifier from the first and is not sent if
    // that one failed. A failed debit leaves the user on this screen, and success returns to the
    // root list.
    auto identifier = itemIdentifier();
    if (!identifier)
        return;
    auto debit = CommunicationManager::submitDebitRequestWithType(
        Utilities::stringFromInt(toneResponse_ ? toneResponse_->contentType() : 0), *identifier, "",
        "", "-1");
    if (app)
        app->hideLoading();
    if (debit->hasError()) {
        Utilities::dispachErrorWithResponse(*debit, {});
        return;
    }
    Utilities::showPopupWithOkButtonWithText(tr("Item Saved to My Stuff").toStdString(), {});
    if (auto* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

void PlaybackViewController::doGiftIt(QObject*) {
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    // The share screen is built early but pushed only once it has its tone id; on failure it is
    // simply dropped.
    auto share = ShareViewController::create("ShareView");
    auto identifier = itemIdentifier();
    if (!identifier)
        return;
    share->setToneId(*identifier);
    if (app)
        app->hideLoading();
    if (auto* nav = navigationController())
        nav->pushViewController(share, true);
}

void PlaybackViewController::doDownload(QObject*) {}
