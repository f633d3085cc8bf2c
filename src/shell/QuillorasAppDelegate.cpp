/*
 * Starts the application, connects to the server, builds the first list from the reply and runs
 * the loading sheet that other screens switch on and off. Start-up shows an empty navigation
 * controller first and swaps in the filled one once the connection has succeeded. Showing and
 * hiding the sheet go through one operation queue, which is created on first use and emptied
 * before the object goes.
 */
#include "QuillorasAppDelegate.h"

#include "ClientSubMenuItem.h"
#include "CommunicationManager.h"
#include "ListViewController.h"
#include "Properties.h"
#include "UtilitiesUI.h"

#include "AudioModule.h"
#include "LoadingSheet.h"
#include "Log.h"
#include "OperationQueue.h"
#include "UINavigationController.h"
#include "UIWindow.h"

#include <QCoreApplication>

QuillorasAppDelegate::QuillorasAppDelegate(UIWindow* window)
    : window_(window), terminate_([](int status) { QCoreApplication::exit(status); }) {
    // Makes this object reachable for code that only knows Utilities::getApplicationDelegate().
    Utilities::setApplicationDelegate(this);
}

QuillorasAppDelegate::~QuillorasAppDelegate() {
    // Sheet tasks still queued run before the queue goes; they only touch the sheet.
    if (operationQueue_)
        operationQueue_->waitUntilAllOperationsAreFinished();
    operationQueue_.reset();
    // Unregisters only itself; a delegate registered later stays in place.
    if (Utilities::getApplicationDelegate() == this)
        Utilities::setApplicationDelegate(nullptr);
}

void QuillorasAppDelegate::applicationDidFinishLaunching() {
    navController_ = UINavigationController::create();
    // The window shows (empty) during the start-up exchange, so the loading sheet has a window
    // to cover.
    if (window_) {
        window_->setRootViewController(navController_);
        window_->makeKeyAndVisible();
    }
    loadInitialData();
    if (window_) {
        // A successful connection has replaced navController_, so the window must be given the new
        // one. After a failure this sets the same empty controller again.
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
    initialResponse_ = CommunicationManager::connect();
    if (initialResponse_->hasError()) {
        // The alert calls back here when dismissed, and that ends the application with status 1.
        // This needs the object to be held by a shared_ptr: otherwise weak_from_this() is empty
        // and the alert gets no delegate.
        Utilities::dispachErrorWithResponse(*initialResponse_, weak_from_this());
    } else {
        QLOG("Response is %s", initialResponse_->diagnosticText().c_str());
        loadNavController();
    }
    hideLoading();
}

void QuillorasAppDelegate::loadNavController() {
    QLOG("----------------LOADING NAVIGATION CONTROLLER ----------");
    auto rootItems =
        initialResponse_ ? initialResponse_->rootMenuItems() : std::make_shared<MenuItemList>();
    auto root = std::make_shared<ClientSubMenuItem>("Main Menu", rootItems);
    // The setting "InitialXib" chooses the layout of the first list; without it "ListView" is
    // used.
    const std::string nib =
        Properties::sharedInstance().propertyForKey("InitialXib").value_or("ListView");
    auto list = ListViewController::create(nib, root);
    list->setDataArray(rootItems);
    navController_ = UINavigationController::create(list);
}

void QuillorasAppDelegate::showLoading() {
    // Created by the caller, before the task is queued, and then reused by later calls.
    if (!loadingView_)
        loadingView_ = std::make_unique<LoadingSheet>("Loading...");
    operationQueue().addOperation([this] { doShowLoading(); });
}

void QuillorasAppDelegate::hideLoading() {
    // Queued like the show, because a direct call could overtake a show that is still waiting.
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

void QuillorasAppDelegate::alertViewDidDismissWithButtonIndex(UIAlertView&, int) {
    QLOG("alertViewCancel called");
    if (terminate_)
        terminate_(1);
}

OperationQueue& QuillorasAppDelegate::operationQueue() {
    if (!operationQueue_)
        operationQueue_ = std::make_unique<OperationQueue>();
    return *operationQueue_;
}

void QuillorasAppDelegate::setLoadingView(std::unique_ptr<LoadingSheet> sheet) {
    loadingView_ = std::move(sheet);
}

// Creates the module on demand, so it can be used before start-up has made one. loadInitialData()
// and setAudioModule() replace the module, which leaves references obtained earlier dangling.
AudioModule& QuillorasAppDelegate::audioModule() {
    if (!audioModule_)
        audioModule_ = std::make_unique<AudioModule>();
    return *audioModule_;
}

void QuillorasAppDelegate::setAudioModule(std::unique_ptr<AudioModule> module) {
    audioModule_ = std::move(module);
}
