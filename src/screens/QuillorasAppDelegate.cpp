#include "QuillorasAppDelegate.h"

#include "ClientSubMenuItem.h"
#include "ClientTexts.h"
#include "CommunicationManager.h"
#include "ListViewController.h"
#include "Properties.h"
#include "UtilitiesUI.h"

#include "AudioModule.h"
#include "LoadingSheet.h"
#include "Log.h"
#include "OperationQueue.h"
#include "RunLoop.h"
#include "UINavigationController.h"
#include "UIWindow.h"

#include <QCoreApplication>

QuillorasAppDelegate::QuillorasAppDelegate(UIWindow* window)
    : window_(window), terminate_([](int status) { QCoreApplication::exit(status); }) {
    Utilities::setApplicationDelegate(this);
}

QuillorasAppDelegate::~QuillorasAppDelegate() {
    if (startupAlert_)
        startupAlert_->setDelegate(static_cast<UIAlertViewDelegate*>(nullptr));
    // Sheet tasks still queued run before the queue goes; they only touch the sheet.
    if (operationQueue_)
        operationQueue_->waitUntilAllOperationsAreFinished();
    operationQueue_.reset();
    if (Utilities::getApplicationDelegate() == this)
        Utilities::setApplicationDelegate(nullptr);
}

namespace {

constexpr int kSecondButton = 1;

/// The server address for the user to read: the settings' base URL without a password, a query
/// or a fragment.
std::string addressForDisplay(std::string url) {
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t host = url.find("://");
    const std::size_t from = host == std::string::npos ? 0 : host + 3;
    const std::size_t at = url.find('@', from);
    if (at != std::string::npos && at < url.find('/', from))
        url.erase(from, at + 1 - from);
    return url;
}

} // namespace

void QuillorasAppDelegate::applicationDidFinishLaunching() {
    // The loading sheet's queue starts its thread first: a thread started while the start-up
    // request's worker loads the HTTP transport would wait for that whole load (starting a
    // thread and loading a library take the same loader lock).
    operationQueue();
    // The start-up request goes out before anything is built: on a real network it is the
    // slowest step of the launch, and everything up to the root list is done while it runs.
    pendingConnect_ = CommunicationManager::beginConnect();
    navController_ = UINavigationController::create();
    // The window shows during the exchange with only the loading sheet in it; the navigation
    // stack goes in once, with the root list when the reply has come.
    if (window_)
        window_->makeKeyAndVisible();
    loadInitialData();
    // The window was closed during the start-up exchange: the application is ending.
    if (RunLoop::main().givingUpAllWaits())
        return;
    showNavController();
}

void QuillorasAppDelegate::showNavController() {
    if (window_) {
        window_->setRootViewController(navController_);
        window_->makeKeyAndVisible();
    }
    navController_->setNavigationBarHidden(true, false);
}

void QuillorasAppDelegate::loadInitialData() {
    audioModule_ = std::make_unique<AudioModule>();
    initialConnection(this);
}

void QuillorasAppDelegate::initialConnection(QuillorasAppDelegate*) {
    QLOG("loadItBackground");
    showLoading();
    // The exchange the launch began, or a new one (the user asked to try again).
    std::unique_ptr<CommunicationManager::PendingConnect> exchange = std::move(pendingConnect_);
    if (!exchange)
        exchange = CommunicationManager::beginConnect();
    initialResponse_ = exchange->finish();
    if (initialResponse_->hasError()) {
        // The window was closed while it waited: the application is ending, with nothing to say.
        if (!RunLoop::main().givingUpAllWaits())
            showStartupAlert();
    } else {
        QLOG("Response is %s", initialResponse_->diagnosticText().c_str());
        loadNavController();
    }
    hideLoading();
}

void QuillorasAppDelegate::showStartupAlert() {
    // The user can start the server and try again, and needs to know which one is meant.
    const std::string address =
        addressForDisplay(Properties::sharedInstance().propertyForKey("104").value_or(""));
    std::string message = ClientTexts::translated(initialResponse_->errorMessage().value_or(""));
    // Only what can help is offered: trying again after no answer, a time-out, a server's
    // failure or a wait given up; a first contact when the server no longer knows the handset
    // (the server that answered is no question then); nothing but "OK" after any other refusal.
    std::vector<std::string> others;
    startupChoice_ = StartupChoice::None;
    if (initialResponse_->handsetNotKnown() && Properties::sharedInstance().subscriberId()) {
        //: Added to the start-up alert when the server no longer knows this computer;
        //: "Start Afresh" is the alert's button of that name.
        message += "\n\n" + tr("Start Afresh makes it known again. Favourites and tones kept "
                               "under its old id are gone.")
                                .toStdString();
        startupChoice_ = StartupChoice::StartAfresh;
        others.push_back(tr("Start Afresh").toStdString());
    } else {
        if (!address.empty())
            //: Added to the start-up alert; %1 is the content server's host and port.
            message += "\n\n" + tr("Server: %1").arg(QString::fromStdString(address)).toStdString();
        if (initialResponse_->canTryAgain() || initialResponse_->wasGivenUp()) {
            startupChoice_ = StartupChoice::TryAgain;
            others.push_back(tr("Try Again").toStdString());
        }
    }
    auto* alert = UIAlertView::create("", message, tr("OK").toStdString(), others);
    alert->setDelegate(this);
    startupAlert_ = alert;
    alert->show();
}

void QuillorasAppDelegate::loadNavController() {
    QLOG("----------------LOADING NAVIGATION CONTROLLER ----------");
    auto rootItems =
        initialResponse_ ? initialResponse_->rootMenuItems() : std::make_shared<MenuItemList>();
    auto root = std::make_shared<ClientSubMenuItem>("Main Menu", rootItems);
    const std::string nib =
        Properties::sharedInstance().propertyForKey("InitialXib").value_or("ListView");
    auto list = ListViewController::create(nib, root);
    list->setDataArray(rootItems);
    navController_ = UINavigationController::create(list);
}

void QuillorasAppDelegate::showLoading() {
    if (!loadingView_)
        loadingView_ = std::make_unique<LoadingSheet>(
            //: The sheet shown while the client waits for the server.
            tr("Loading...").toStdString());
    operationQueue().addOperation([this] { doShowLoading(); });
}

void QuillorasAppDelegate::hideLoading() {
    operationQueue().addOperation([this] { doHideLoading(); });
}

void QuillorasAppDelegate::doShowLoading() {
    // On the queue's worker: the sheet hands itself over to the UI thread, which paints it
    // while it waits for the request.
    if (loadingView_)
        loadingView_->show();
}

void QuillorasAppDelegate::doHideLoading() {
    if (loadingView_)
        loadingView_->dismiss(true);
}

void QuillorasAppDelegate::alertViewDidDismissWithButtonIndex(UIAlertView&, int buttonIndex) {
    if (buttonIndex == kSecondButton && startupChoice_ != StartupChoice::None) {
        if (startupChoice_ == StartupChoice::StartAfresh) {
            // A first contact: the e-mail address stays, the old id goes.
            QLOG_INFO("starting afresh: the stored subscriber id is dropped");
            Properties::sharedInstance().forgetSubscriberId();
        }
        // Not from inside the alert's button press: the exchange waits in the run loop.
        std::weak_ptr<QuillorasAppDelegate> weak = weak_from_this();
        RunLoop::main().post([weak] {
            if (auto self = weak.lock())
                self->retryInitialConnection();
        });
        return;
    }
    QLOG("alertViewCancel called");
    if (terminate_)
        terminate_(1);
}

void QuillorasAppDelegate::retryInitialConnection() {
    initialConnection(this);
    if (!initialResponse_->hasError())
        showNavController();
}

OperationQueue& QuillorasAppDelegate::operationQueue() {
    if (!operationQueue_)
        operationQueue_ = std::make_unique<OperationQueue>();
    return *operationQueue_;
}

void QuillorasAppDelegate::setLoadingView(std::unique_ptr<LoadingSheet> sheet) {
    loadingView_ = std::move(sheet);
}

AudioModule& QuillorasAppDelegate::audioModule() {
    if (!audioModule_)
        audioModule_ = std::make_unique<AudioModule>();
    return *audioModule_;
}

void QuillorasAppDelegate::setAudioModule(std::unique_ptr<AudioModule> module) {
    audioModule_ = std::move(module);
}
