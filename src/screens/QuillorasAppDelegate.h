#pragma once

#include "CommunicationManager.h"
#include "InitialResponse.h"

#include "UIAlertView.h"

#include <QCoreApplication>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

class AudioModule;
class LoadingSheet;
class OperationQueue;
class UINavigationController;
class UIWindow;

/// The application delegate: runs the launch (the audio module, the start-up exchange, the root
/// list or the fatal alert) and owns what every screen shares: the loading sheet with the queue
/// that shows and hides it, and the audio module. Screens reach it with
/// Utilities::getApplicationDelegate().
class QuillorasAppDelegate : public UIAlertViewDelegate,
                             public std::enable_shared_from_this<QuillorasAppDelegate> {
    Q_DECLARE_TR_FUNCTIONS(QuillorasAppDelegate)

  public:
    /// How the process ends after the fatal start-up alert; the default quits the Qt event
    /// loop with the status, so main returns it.
    using Terminate = std::function<void(int status)>;

    explicit QuillorasAppDelegate(UIWindow* window = nullptr);
    ~QuillorasAppDelegate() override;
    QuillorasAppDelegate(const QuillorasAppDelegate&) = delete;
    QuillorasAppDelegate& operator=(const QuillorasAppDelegate&) = delete;

    /// The launch sequence; returns once the start-up exchange is over and the window shows.
    /// The start-up request is sent first, and the window, the loading sheet and the audio
    /// module are made while it is on the network.
    void applicationDidFinishLaunching();
    void loadInitialData();
    void initialConnection(QuillorasAppDelegate* delegate);
    void loadNavController();

    /// Queue the display (or the dismissal) of the loading sheet and return at once.
    void showLoading();
    void hideLoading();
    void doShowLoading();
    void doHideLoading();

    /// The start-up alert is gone: "OK" ends the process with status 1, "Try Again" runs the
    /// start-up exchange once more, "Start Afresh" drops the stored subscriber id and makes
    /// first contact.
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, int buttonIndex) override;

    /// The shared queue, made on first use.
    OperationQueue& operationQueue();

    UIWindow* window() const { return window_; }
    void setWindow(UIWindow* window) { window_ = window; }
    LoadingSheet* loadingView() const { return loadingView_.get(); }
    void setLoadingView(std::unique_ptr<LoadingSheet> sheet);
    const std::shared_ptr<UINavigationController>& navController() const { return navController_; }
    void setNavController(std::shared_ptr<UINavigationController> nav) {
        navController_ = std::move(nav);
    }
    /// Made by loadInitialData; the screens play and record through it.
    AudioModule& audioModule();
    bool hasAudioModule() const { return static_cast<bool>(audioModule_); }
    void setAudioModule(std::unique_ptr<AudioModule> module);
    const InitialResponse* initialResponse() const { return initialResponse_.get(); }
    void setInitialResponse(std::unique_ptr<InitialResponse> response) {
        initialResponse_ = std::move(response);
    }

    void setTerminate(Terminate terminate) { terminate_ = std::move(terminate); }

    /// True the first time in this launch that playback (input false) or recording (input
    /// true) found no device: the user is told once, not at every tap.
    bool takeSoundUnavailableNotice(bool input) {
        bool& told = input ? inputUnavailableTold_ : outputUnavailableTold_;
        return !std::exchange(told, true);
    }

  private:
    /// Puts the navigation stack in the window, bar hidden.
    void showNavController();
    void retryInitialConnection();
    /// The fatal start-up alert, with the second button that can help after this failure.
    void showStartupAlert();

    /// What the start-up alert's second button does.
    enum class StartupChoice { None, TryAgain, StartAfresh };
    /// While it is up; it tells nobody once the delegate is gone.
    QPointer<UIAlertView> startupAlert_;
    StartupChoice startupChoice_ = StartupChoice::None;

    UIWindow* window_ = nullptr;
    std::unique_ptr<LoadingSheet> loadingView_;
    std::shared_ptr<UINavigationController> navController_;
    std::unique_ptr<OperationQueue> operationQueue_;
    std::unique_ptr<InitialResponse> initialResponse_;
    /// The start-up exchange from the launch's first step until initialConnection takes it.
    std::unique_ptr<CommunicationManager::PendingConnect> pendingConnect_;
    std::unique_ptr<AudioModule> audioModule_;
    Terminate terminate_;
    bool outputUnavailableTold_ = false;
    bool inputUnavailableTold_ = false;
};
