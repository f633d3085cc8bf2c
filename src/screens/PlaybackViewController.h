#pragma once

#include "AudioModule.h"

#include "LevelMeterView.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UITextField.h"
#include "UIViewController.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

class LikeItResponse;
class ToneResponse;
class ToneUploadResponse;

/// The last step of the voice tone road: plays the recorded tone (or the theme tone when
/// nothing was recorded), lets the user name it, and sends it to the user's own address
/// ("Download It"), to a friend ("Share It") or into the user's own items ("Save"). When a
/// recording was uploaded, every action first has the server create the voice tone under the
/// typed name and then acts on the new item.
class PlaybackViewController : public UIViewController,
                               public UIActionSheetDelegate,
                               public UIAlertViewDelegate,
                               public AudioModuleDelegate {
    Q_DECLARE_TR_FUNCTIONS(PlaybackViewController)

  public:
    PlaybackViewController(std::string nibName, std::shared_ptr<ToneResponse> toneResponse);
    /// The screen without a tone (its actions then have nothing to act on).
    explicit PlaybackViewController(std::string nibName);
    ~PlaybackViewController() override;

    static std::shared_ptr<PlaybackViewController>
    create(std::string nibName, std::shared_ptr<ToneResponse> toneResponse) {
        return std::make_shared<PlaybackViewController>(std::move(nibName),
                                                        std::move(toneResponse));
    }

    /// The reply of the recording's upload; set before the screen is shown.
    void setUploadResponse(std::shared_ptr<ToneUploadResponse> uploadResponse) {
        uploadResponse_ = std::move(uploadResponse);
    }
    const std::shared_ptr<ToneUploadResponse>& uploadResponse() const { return uploadResponse_; }
    const std::shared_ptr<ToneResponse>& toneResponse() const { return toneResponse_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    /// The play control: stops what plays, or writes the tone to "temp.mp3" and plays it.
    void stopPlayButton(QObject* sender);
    /// The player's queue has stopped: the control shows "play.png" again.
    void playbackQueueStopped() override;
    void playbackQueueStopped(QObject* sender);

    /// The "Save" bar button: offers the actions in a sheet.
    void onNextButtonClick(QObject* sender);
    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, int buttonIndex) override;
    /// The "Send tone to" alert: "Change" (0) opens the e-mail prompt, "Send" (1) sends.
    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;

    void doSave(QObject* sender);
    void doGiftIt(QObject* sender);
    void doDownload(QObject* sender);
    /// Asks the server to create the voice tone of the upload under the typed name.
    std::unique_ptr<LikeItResponse> doLikeIt();

    bool autoMusicPlayed() const { return autoMusicPlayed_; }
    LevelMeterView* levelMeter() const { return levelMeter_.data(); }
    UIButton* stopButton() const { return stopButton_.data(); }
    UITextField* textField() const { return textField_.data(); }

  private:
    /// The identifier the debit, gift and e-mail prompt quote: the created voice tone's with an
    /// upload (nullopt, the error shown and the loading sheet hidden, when creating it failed),
    /// else the theme tone's.
    std::optional<std::string> itemIdentifier();
    void setNavigationButtonsEnabled(bool enabled);
    void setStopButtonImage(const char* name);
    void openEmailPrompt(bool withLoading);
    AudioModule* audioModule() const;

    QPointer<LevelMeterView> levelMeter_;
    QPointer<UIButton> stopButton_;
    QPointer<UITextField> textField_;
    bool autoMusicPlayed_ = false;
    std::shared_ptr<ToneUploadResponse> uploadResponse_;
    std::shared_ptr<ToneResponse> toneResponse_;
};
