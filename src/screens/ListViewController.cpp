/*
 * Runs a list screen: it gets the entries, hands them to a delegate that draws the rows, and plays
 * a tapped tone in a panel that slides up from the bottom. Entries come with the command for a
 * client submenu, otherwise from source_ in viewDidAppear, where a null dataArray_ means "fetch".
 * The tone's bytes go to one temporary file that the panel's button can replay. Whether a tone
 * plays is read from the level meter being attached, so starting and stopping must attach or
 * detach it before the rows are refreshed. The same class also serves a soundboard when the nib
 * has its three buttons.
 */
#include "ListViewController.h"

#include "ChangeEmailPromptDelegate.h"
#include "ClientSubMenuItem.h"
#include "CommunicationManager.h"
#include "EMailPromptViewController.h"
#include "ListSource.h"
#include "MainListViewDelegate.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "SubMenuListViewDelegate.h"
#include "ToneMenuItem.h"
#include "Utilities.h"
#include "UtilitiesUI.h"
#include "ViewManager.h"

#include "AudioModule.h"
#include "AudioQueue.h"
#include "AudioServices.h"
#include "CALayer.h"
#include "DisplayText.h"
#include "LevelMeterView.h"
#include "Log.h"
#include "PropertyList.h"
#include "Resources.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "UIView.h"

#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The lengths are compared first, so the loop never reads past either string. The casts matter
// because tolower is undefined for negative char values, which bytes above 127 become where char
// is signed.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::char_traits<char>::length(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The panel's centre when it slides: x stays fixed, and y lies half a panel height above or below
// the view's bottom edge.
constexpr double kPanelCenterX = 160.0;
constexpr double kPanelHalfHeight = 65.0;
// The panel fades in to full opacity; its see-through look is its background's (ListView.ui),
// so that at rest it paints without an opacity effect and the level meter's 30 updates a
// second repaint the meter alone.
constexpr double kPanelOpacity = 1.0;
// Each tone overwrites this one file, so it holds the tone fetched last, and the play button
// replays it without a new request.
constexpr const char* kPreviewFile = "test.mp3";

} // namespace

// Registers the button handlers under names, in the constructor, so that they exist before a view
// is loaded.
ListViewController::ListViewController(std::string nibName) : UIViewController(std::move(nibName)) {
    addAction("stopButtonPressed:", [this](QObject* s) { stopButtonPressed(s); });
    addAction("hidePlaybackPressed:", [this](QObject* s) { hidePlaybackPressed(s); });
    addAction("downloadButtonPressed:", [this](QObject* s) { downloadButtonPressed(s); });
    addAction("jingliesTopButtonsPressed:", [this](QObject* s) { jingliesTopButtonsPressed(s); });
}

// Delegates to the other constructor, so the actions are registered here too.
ListViewController::ListViewController(std::string nibName, std::shared_ptr<MenuItem> menuItem)
    : ListViewController(std::move(nibName)) {
    menuItem_ = std::move(menuItem);
    // Null for a command without a server list; viewDidAppear and the paging code check for that.
    source_ = ListSource::forMenuItem(menuItem_);
    playbackViewShowing_ = false;
    if (!menuItem_)
        return;
    const std::string& text = menuItem_->menuText();
    // The root item is the client's own; every other title is the server's and stays as sent.
    //: The title of the first screen.
    setTitle(equalsIgnoringCase(text, "Main Menu") ? tr("Main Menu").toStdString() : text);

    // The icon is picked by the English title in any letter case; other titles get none.
    if (equalsIgnoringCase(text, "Browse") || equalsIgnoringCase(text, "Themes"))
        setTabBarImage(UIImage::imageNamed("browse.png"));
    else if (equalsIgnoringCase(text, "My Stuff"))
        setTabBarImage(UIImage::imageNamed("myStuff.png"));
    else if (equalsIgnoringCase(text, "Help"))
        setTabBarImage(UIImage::imageNamed("help.png"));

    if (menuItem_->commandID() == ClientSubMenuItem::getCommandID()) {
        // A client submenu brings its rows along. Filling dataArray_ here makes viewDidAppear skip
        // the fetch and only create the delegate.
        if (auto sub = std::dynamic_pointer_cast<ClientSubMenuItem>(menuItem_)) {
            dataArray_ = ListSource::subMenuRows(*sub);
            QLOG("DataArray: %s", describeMenuItems(dataArray_.get()).c_str());
        }
    }
}

ListViewController::~ListViewController() {
    // The audio module may still hold this object as its delegate and would otherwise call into it
    // after it is gone.
    releaseAudioDelegate();
    // The table may outlive this object by a moment (its widget tree goes with the view);
    // it must not call into a delegate that is gone.
    if (uiTableView_) {
        uiTableView_->setDelegate(nullptr);
        uiTableView_->setDataSource(nullptr);
    }
}

void ListViewController::viewDidLoad() {
    uiTableView_ = outlet<UITableView>("uiTableView");
    if (uiTableView_)
        uiTableView_->setAccessibleName(displayText(title())); // read as "Ringtones, list"
    loadingView_ = outlet<QWidget>("loadingView");
    playbackView_ = outlet<QWidget>("playbackView");
    playingTitle_ = outlet<QLabel>("playingTitle");
    stopPlayButton_ = outlet<UIButton>("stopPlayButton");
    levelMeter_ = outlet<LevelMeterView>("levelMeter");
    jingliesButton01_ = outlet<UIButton>("jingliesButton01");
    jingliesButton02_ = outlet<UIButton>("jingliesButton02");
    jingliesButton03_ = outlet<UIButton>("jingliesButton03");

    // Stays hidden until the first tone is played; animatePlaybackViewIn shows it.
    if (playbackView_)
        playbackView_->hide();
    // The heart only where the server said it keeps favourites.
    if (playbackView_ && CommunicationManager::favoriteEditRequestId()) {
        favoriteButton_ = Utilities::makeFavoriteButton(playbackView_, 276, 4);
        connect(favoriteButton_, &QPushButton::clicked, this, [this] { favoriteButtonPressed(); });
        // The title now ends at 44 + 232 = 276, where the heart begins, and its middle, 44 + 116 =
        // 160, is still the panel's centre.
        if (playingTitle_)
            playingTitle_->setGeometry(44, 8, 232, 22);
    }
    // A nib without all three buttons is an ordinary list and gets no soundboard.
    if (jingliesButton01_ && jingliesButton02_ && jingliesButton03_)
        setUpSoundboard();
}

// The table gets plain pointers while listDelegate_ holds the shared ownership, so the member must
// keep the delegate as long as the table uses it. The reload comes last, so that the rows are
// asked of the new delegate.
void ListViewController::attachDelegate(std::shared_ptr<BaseListViewDelegate> delegate) {
    listDelegate_ = std::move(delegate);
    if (uiTableView_) {
        uiTableView_->setDelegate(listDelegate_.get());
        uiTableView_->setDataSource(listDelegate_.get());
        uiTableView_->reloadData();
    }
}

// Runs at every appearance, also on return from a screen pushed over this one. It fetches when
// dataArray_ is null, only creates a delegate when the entries are there without one, and
// otherwise keeps both.
void ListViewController::viewDidAppear(bool) {
    if (auto* nav = navigationController())
        nav->navigationBar().setTintColor(Qt::black);
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    std::shared_ptr<BaseListViewDelegate> created;

    // A favourite added or taken out since this list came (from the panel here, or on a
    // screen opened from it): the list is fetched again, so it shows what the server keeps.
    if (dataArray_ && source_ && source_->isStale()) {
        // The panel goes while the old list is still there, as stopping the tone refreshes the
        // rows from it.
        if (playbackViewShowing_)
            hidePlaybackPressed();
        // Row -1 matches no cell and makes selectedTone return null, so no old position is applied
        // to the new list.
        selectedIndexPath_ = IndexPath::indexPathForRow(-1, 0);
        dataArray_.reset();
    }

    // The list hidden while it loads passes the keyboard on (to the bar's back button); it
    // takes it back once it shows.
    bool listHadKeyboard = false;
    if (!dataArray_) {
        QLOG("Loading Items");
        if (uiTableView_) {
            // Asked before hide(), since a hidden widget loses the keyboard focus.
            listHadKeyboard = uiTableView_->hasFocus();
            uiTableView_->hide();
        }
        // The loading sheet is the one indicator while the list comes.
        if (app)
            app->showLoading();

        // Declared outside the block because the reply is still examined after the page that
        // brought it has ended.
        std::unique_ptr<SubMenuItemResponse> response;
        if (source_) {
            ListPage page = source_->load(*this);
            response = std::move(page.response);
            dataArray_ = std::move(page.items);
            created = std::move(page.delegate);
            // Only some sources give an empty text. The label and description of an earlier load
            // are cleared first, then set again only if this list is empty too.
            if (page.emptyText) {
                if (emptyListText_)
                    emptyListText_->hide();
                if (uiTableView_)
                    uiTableView_->setAccessibleDescription(QString());
                // A failed load may also be empty, but it gets the error pop-up and not a claim
                // that the user has nothing.
                if (!response->hasError() && dataArray_->empty())
                    showEmptyListText(*page.emptyText);
            }
        } else {
            QLOG("Error");
        }
        if (response && response->wasGivenUp()) {
            // The user stopped waiting: back where he tapped, at once, as if it had never
            // opened; it fetches anew when opened again.
            dataArray_.reset();
            if (app)
                app->hideLoading();
            if (uiTableView_)
                uiTableView_->show();
            // Pops only when this screen is still on top, so a screen pushed meanwhile is not
            // closed in its place.
            if (auto* nav = navigationController(); nav && nav->topViewController() == this)
                nav->popViewControllerAnimated(false);
            return;
        }
        // Passing this makes the dismissal call alertViewDidDismissWithButtonIndex, which leaves
        // the screen. The code goes on below, so the loading sheet still comes down.
        if (response && response->hasError())
            Utilities::dispachErrorWithResponse(*response, this);
    } else if (!listDelegate_) {
        // First appearance of a list whose entries came with its command. The root menu is told
        // apart by its title and gets a delegate of its own.
        if (menuItem_ && equalsIgnoringCase(menuItem_->menuText(), "Main Menu"))
            created = std::make_shared<MainListViewDelegate>(dataArray_, this);
        else
            created = std::make_shared<SubMenuListViewDelegate>(dataArray_, this);
    }

    if (created)
        attachDelegate(std::move(created));

    QLOG("Done Loading Items");
    if (app)
        app->hideLoading();
    hideInListLoading();
    if (uiTableView_) {
        uiTableView_->show();
        if (listHadKeyboard && uiTableView_->isEnabled())
            uiTableView_->setFocus(Qt::OtherFocusReason);
    }
    // Last, so that the delegate finds the table filled and visible; the favourites' delegate
    // brings back the navigation bar here.
    if (listDelegate_)
        listDelegate_->viewDidAppear(*this);
}

void ListViewController::showEmptyListText(const std::string& text) {
    if (!isViewLoaded())
        return;
    // Made on first need and reused afterwards; the view is its Qt parent and deletes it.
    if (!emptyListText_) {
        emptyListText_ = new UILabel(view());
        emptyListText_->setObjectName("emptyListText");
        emptyListText_->setWordWrap(true);
        emptyListText_->setAlignment(Qt::AlignCenter);
        emptyListText_->setGeometry(24, 40, 272, 96);
    }
    emptyListText_->setText(text);
    // A screen reader on the empty list says why it is empty.
    if (uiTableView_)
        uiTableView_->setAccessibleDescription(displayText(text));
    emptyListText_->show();
    // The label lies over the table, which is shown again after a load.
    emptyListText_->raise();
}

void ListViewController::hideEmptyListText() {
    if (emptyListText_)
        emptyListText_->hide();
}

void ListViewController::viewWillDisappear(bool) {
    QLOG("View Disapearing");
    // The isPlaying test is needed: stopButtonPressed is a toggle and would start the tone if none
    // were playing.
    if (playbackViewShowing_ && isPlaying())
        stopButtonPressed();
    // Once out of sight the screen no longer listens to the audio module; startPlayQueueWithFile
    // registers it again at the next start.
    releaseAudioDelegate();
    if (listDelegate_)
        listDelegate_->viewWillDisappear(*this);
}

void ListViewController::alertViewDidDismissWithButtonIndex(UIAlertView&, int) {
    QLOG("alertViewCancel called");
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void ListViewController::navigateWithIndexPath(const IndexPath& indexPath) {
    if (!dataArray_ || indexPath.row < 0 ||
        static_cast<std::size_t>(indexPath.row) >= dataArray_->size())
        return;
    auto entry = (*dataArray_)[static_cast<std::size_t>(indexPath.row)];
    QLOG("item selected: %d", indexPath.row);
    auto screen = ViewManager::resolveViewFromMenuItem(entry);
    // An entry that opens no screen changes nothing, so a tone that is playing goes on. Playback
    // stops only once there is a screen to push.
    if (!screen)
        return;
    stopPlayQueue();
    if (auto* nav = navigationController())
        nav->pushViewController(std::move(screen), true);
}

std::shared_ptr<MenuItemList>
ListViewController::loadMoreMediaItemsStartingAtIndex(std::int32_t startIndex) {
    // The two empty-handed answers differ: an empty list means there is nothing more, while null
    // from the source means the user gave up waiting.
    if (!source_)
        return std::make_shared<MenuItemList>();
    return source_->loadMore(startIndex);
}

// Fetches the tone synchronously, writes it to the preview file, then brings up the panel and
// starts playing.
void ListViewController::playQuilloraForIndexPath(const IndexPath& indexPath) {
    if (!dataArray_ || indexPath.row < 0 ||
        static_cast<std::size_t>(indexPath.row) >= dataArray_->size())
        return;
    // Kept so that giving up the request can put the former selection back.
    const IndexPath before = selectedIndexPath_;
    selectedIndexPath_ = indexPath;
    auto tone = std::dynamic_pointer_cast<ToneMenuItem>(
        (*dataArray_)[static_cast<std::size_t>(indexPath.row)]);
    if (!tone)
        return;
    playingEntry_ = tone;

    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    QLOG("toneItemPlay");

    auto reply = CommunicationManager::toneRequestWithImageId(tone->referenceString(), -1,
                                                              std::string(".mid"), 0);
    if (reply->wasGivenUp()) {
        // Nothing changes: the panel, if it showed, keeps the tone it had.
        if (app)
            app->hideLoading();
        selectedIndexPath_ = before;
        return;
    }
    setPlayingTitleText(tone->menuText());
    // The view points into the reply's own bytes, so the reply must live until the file is
    // written. A reply without a file passes on empty bytes, so the tone fetched before is not
    // replayed under the new title.
    const std::string_view bytes =
        reply->file() ? reply->file()->string_view() : std::string_view();
    const auto path = Utilities::writeFileToTempDirectory(kPreviewFile, bytes);

    // The heart's state is looked up only when there is a heart to show it on.
    const bool favorite =
        favoriteButton_ && CommunicationManager::isKnownFavorite(tone->referenceString());
    if (app)
        app->hideLoading();

    showFavoriteState(favorite);
    animatePlaybackViewIn();
    // Playing starts after the panel has its title and is on its way in, so if the start fails the
    // panel already offers the play button for this tone.
    startPlayQueueWithFile(path.string());
}

std::shared_ptr<ToneMenuItem> ListViewController::selectedTone() const {
    // Null when there is no list, when nothing is selected (row -1), when the row lies beyond the
    // list, or when the entry is not a tone.
    if (!dataArray_ || selectedIndexPath_.row < 0 ||
        static_cast<std::size_t>(selectedIndexPath_.row) >= dataArray_->size())
        return nullptr;
    return std::dynamic_pointer_cast<ToneMenuItem>(
        (*dataArray_)[static_cast<std::size_t>(selectedIndexPath_.row)]);
}

void ListViewController::showFavoriteState(bool favorite) {
    if (favoriteButton_)
        Utilities::showFavoriteState(*favoriteButton_, favorite);
}

void ListViewController::favoriteButtonPressed() {
    auto tone = selectedTone();
    if (!tone || !favoriteButton_)
        return;
    // The heart as shown decides the direction: a filled state asks for removal, an empty one for
    // adding.
    const bool add = !Utilities::favoriteState(*favoriteButton_);
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    auto reply = CommunicationManager::favoriteEditRequestWithImageId(
        tone->referenceString(), add ? FavoriteEdit::Add : FavoriteEdit::Remove);
    if (app)
        app->hideLoading();
    // On an error the heart keeps its state, which still matches what was known before the press.
    if (reply->hasError()) {
        Utilities::dispachErrorWithResponse(*reply);
        return;
    }
    // The heart follows the state in the server's reply, not the one asked for. A favourites list
    // is not refetched here; viewDidAppear does that when its source reports it stale.
    showFavoriteState(reply->isFavorite());
}

// The attached meter is the only record of playing. Without a level meter in the nib this is false
// throughout, even while a tone sounds.
bool ListViewController::isPlaying() const {
    return levelMeter_ && levelMeter_->isAttached();
}

void ListViewController::attachLevelMeter(AudioQueueRef queue) {
    if (!levelMeter_)
        return;
    // Without a queue the meter is detached, which also makes isPlaying false.
    if (!queue) {
        levelMeter_->detach();
        return;
    }
    // Level metering is off by default in an audio queue and has to be enabled before its levels
    // can be read.
    UInt32 on = 1;
    AudioQueueSetProperty(queue, kAudioQueueProperty_EnableLevelMetering, &on, sizeof on);
    levelMeter_->setLevelSource([queue](LevelMeterView::Levels& levels) {
        // The queue is asked anew at every poll: once the module has let it go (a stop, an
        // interruption) the handle is not touched again.
        QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
        if (!app || !app->hasAudioModule() || app->audioModule().getPlayQueue() != queue)
            return;
        AudioQueueLevelMeterState states[LevelMeterView::kMaxChannels] = {};
        // Holds the room offered in bytes before the call and the bytes filled after it. The loop
        // divides by the size of one state, so two states' worth of bytes gives two levels.
        UInt32 size = sizeof states;
        if (AudioQueueGetProperty(queue, kAudioQueueProperty_CurrentLevelMeter, states, &size) != 0)
            return;
        for (UInt32 i = 0; i < size / sizeof(AudioQueueLevelMeterState); ++i)
            levels.push_back({states[i].mAveragePower, states[i].mPeakPower});
    });
}

// Turns the button to "Stop", starts the file, and only on success listens for its end and
// attaches the meter. It serves both a fresh tone and a replay of the last one.
void ListViewController::startPlayQueueWithFile(const std::string& path) {
    if (stopImage_.isNull())
        stopImage_ = UIImage::imageNamed("icon_stop.png");
    if (stopPlayButton_) {
        Utilities::setImageForUIButton(*stopPlayButton_, stopImage_);
        stopPlayButton_->setAccessibleName(tr("Stop"));
    }
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    if (!app)
        return;
    // The button already says "Stop" at this point, so stopPlayQueue is what turns it back to
    // "Play".
    if (const OSStatus status = app->audioModule().playFile(path); status != noErr) {
        // Nothing plays: the panel offers to play again.
        stopPlayQueue();
        Utilities::soundCouldNotStart(status, false);
        return;
    }
    // Told when the tone ends by itself or its output goes, so that the panel follows.
    app->audioModule().setDelegate(this);
    attachLevelMeter(app->audioModule().getPlayQueue());
    // Must follow attachLevelMeter, because markPlayingRow asks isPlaying.
    refreshPlayingRow();
}

// Brings the panel and rows to the stopped state without touching the audio. It is shared by a
// stop from here and by one the audio module reports.
void ListViewController::showStopped() {
    if (playImage_.isNull())
        playImage_ = UIImage::imageNamed("icon_play.png");
    if (stopPlayButton_) {
        Utilities::setImageForUIButton(*stopPlayButton_, playImage_);
        const QString title = playingTitle_ ? playingTitle_->text() : QString();
        //: The panel's play button; %1 is the tone's name.
        stopPlayButton_->setAccessibleName(title.isEmpty() ? tr("Play") : tr("Play %1").arg(title));
    }
    // Detached before the rows are refreshed; in the other order the row would keep its playing
    // mark.
    if (levelMeter_)
        levelMeter_->detach();
    refreshPlayingRow();
}

void ListViewController::stopPlayQueue() {
    if (QuillorasAppDelegate* app = Utilities::getApplicationDelegate())
        app->audioModule().stopAllAudio();
    showStopped();
}

void ListViewController::playbackQueueStopped() {
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    // A stop that a newer start has overtaken says nothing about what plays now.
    if (app && app->hasAudioModule() && app->audioModule().isRunning())
        return;
    showStopped();
}

void ListViewController::releaseAudioDelegate() {
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    // Cleared only when it is still this screen, so that another screen which has started a tone
    // since keeps getting its notices.
    if (app && app->hasAudioModule() && app->audioModule().delegate() == this)
        app->audioModule().setDelegate(nullptr);
}

void ListViewController::markPlayingRow(UITableViewCell& cell, const IndexPath& indexPath) const {
    // The entry itself is compared, not only its row: a list fetched anew (search results as
    // the word changes, the favourites after an edit) may hold another tone at that row.
    bool playing = isPlaying() && playingEntry_ && dataArray_ && indexPath.section == 0 &&
                   indexPath == selectedIndexPath_ &&
                   static_cast<std::size_t>(indexPath.row) < dataArray_->size();
    if (playing)
        playing =
            (*dataArray_)[static_cast<std::size_t>(indexPath.row)].get() == playingEntry_.get();
    // Set in both cases, so a cell that carried the mark loses it when its row no longer plays.
    cell.setPlaying(playing);
}

void ListViewController::refreshPlayingRow() {
    if (!uiTableView_)
        return;
    // Rows out of sight need nothing here, as they are marked when their cell is built.
    for (UITableViewCell* cell : uiTableView_->visibleCells())
        if (const auto ip = uiTableView_->indexPathForCell(cell))
            markPlayingRow(*cell, *ip);
}

// A toggle: it stops a playing tone, and otherwise plays the preview file again from the start.
void ListViewController::stopButtonPressed(QObject*) {
    if (isPlaying()) {
        stopPlayQueue();
        return;
    }
    stopPlayQueue();
    startPlayQueueWithFile(Utilities::getPathToTempDirectoryForFile(kPreviewFile).string());
}

void ListViewController::hidePlaybackPressed(QObject*) {
    // Asked first, since the toggle would start a silent tone just as the panel leaves.
    if (isPlaying())
        stopButtonPressed();
    animatePlaybackViewOut();
}

void ListViewController::downloadButtonPressed(QObject*) {
    // Stops the tone before a dialogue opens; when nothing plays, the toggle must not be called.
    if (isPlaying())
        stopButtonPressed();
    if (auto tone = selectedTone())
        doDownload(tone->referenceString());
}

// With a stored address the user confirms or changes it in an alert; without one the address
// prompt is pushed at once.
void ListViewController::doDownload(const std::string& toneId) {
    QLOG("toneID = %s", toneId.c_str());
    const auto& address = Properties::sharedInstance().emailAddress();
    if (address) {
        // The alert takes ownership of its answer handler, so the handler does not depend on this
        // screen still existing. It is therefore given the tone id and the navigation controller
        // up front.
        auto answer = std::make_unique<ChangeEmailPromptDelegate>();
        answer->setImageId(toneId);
        answer->setNavigationController(navigationController());
        auto alert = UIAlertView::create(
            "",
            //: %1 is the e-mail address the tone goes to.
            tr("Send tone to: %1?").arg(QString::fromStdString(*address)).toStdString(),
            tr("Change").toStdString(), {tr("Send").toStdString()});
        alert->setEscapeButtonIndex(-1); // Escape leaves it: "Change" is no cancel
        alert->setDelegate(std::move(answer));
        alert->show();
        return;
    }
    auto prompt = EMailPromptViewController::create("EMailPromptView");
    prompt->setToneId(toneId);
    if (auto* nav = navigationController())
        nav->pushViewController(prompt, true);
}

void ListViewController::showInListLoading() {
    if (loadingView_) {
        loadingView_->show();
        // Raised so that it lies above the table and anything else in the view.
        loadingView_->raise();
        loadingView_->update();
    }
}

void ListViewController::hideInListLoading() {
    if (loadingView_)
        loadingView_->hide();
}

void ListViewController::setPlayingTitleText(const std::string& text) {
    if (playingTitle_)
        playingTitle_->setText(displayText(text));
}

// Slides and fades a view over 0.3 seconds. The start state is set first, then the animations are
// added, then the end state is set, so the view rests at its target when they finish.
void ListViewController::animateAView(QWidget* view, QPointF fromPoint, QPointF toPoint,
                                      double fromOpacity, double toOpoacity) {
    if (!view)
        return;
    UIView::setCenter(view, fromPoint);
    CALayer& layer = CALayer::layerOf(view);
    layer.setOpacity(static_cast<float>(fromOpacity));
    auto make = [](const char* keyPath, double from, double to) {
        CABasicAnimation a = CABasicAnimation::animationWithKeyPath(keyPath);
        a.fromValue = from;
        a.toValue = to;
        a.duration = 0.3;
        a.repeatCount = 1;
        a.autoreverses = false;
        a.timingFunction = CAMediaTimingFunction::EaseOut;
        return a;
    };
    // Read after the view was put at fromPoint, so the animations begin there and not where the
    // view was before.
    const QPointF current = layer.position();
    layer.addAnimation(make("position.y", current.y(), toPoint.y()), "animatePositionY");
    layer.addAnimation(make("position.x", current.x(), toPoint.x()), "animatePositionX");
    layer.addAnimation(make("opacity", fromOpacity, toOpoacity), "animateOpacity");
    // The layer keeps the end state once the animations are over.
    layer.setOpacity(static_cast<float>(toOpoacity));
    UIView::setCenter(view, toPoint);
}

void ListViewController::animatePlaybackViewIn() {
    if (!playbackView_)
        return;
    playbackView_->show();
    playbackView_->raise();
    // viewDidAppear and viewWillDisappear use this to know whether there is a panel to close or a
    // tone of it to stop.
    playbackViewShowing_ = true;
    // The last rows can still be scrolled up from under the panel.
    if (uiTableView_)
        uiTableView_->setContentInsetBottom(playbackView_->height());
    const double h = view()->height();
    QLOG("%f", h);
    // In a view 416 high the centre moves from 481 to 351. A panel 130 high thus starts with its
    // top edge on the view's bottom edge and ends with its bottom edge there.
    animateAView(playbackView_, {kPanelCenterX, h + kPanelHalfHeight},
                 {kPanelCenterX, h - kPanelHalfHeight}, 0.0, kPanelOpacity);
}

void ListViewController::animatePlaybackViewOut() {
    if (!playbackView_)
        return;
    const double h = view()->height();
    // The way in reversed. The panel is not hidden, but ends below the view's edge at zero
    // opacity.
    animateAView(playbackView_, {kPanelCenterX, h - kPanelHalfHeight},
                 {kPanelCenterX, h + kPanelHalfHeight}, kPanelOpacity, 0.0);
    playbackViewShowing_ = false;
    // Gives back the space that was kept free for the panel.
    if (uiTableView_)
        uiTableView_->setContentInsetBottom(0);
}

std::uint32_t ListViewController::getObjectAtIndex(std::int32_t index,
                                                   const std::vector<UInt32Wrapper>& from) {
    // Returns 0 for an index outside the list; the caller treats 0 as "no sound".
    if (index < 0 || static_cast<std::size_t>(index) >= from.size())
        return 0;
    return from[static_cast<std::size_t>(index)].value();
}

namespace {
/// "jingle_bell" -> "bell": the sound a soundboard button plays, from its file name.
std::string effectName(std::string sound) {
    if (sound.rfind("jingle_", 0) == 0)
        sound.erase(0, 7);
    // Only a leading "jingle_" (7 characters) has been cut, so "jingle_door_bell" becomes "door
    // bell".
    std::replace(sound.begin(), sound.end(), '_', ' ');
    return sound;
}
} // namespace

// Draws three different entries out of eight from the property list and gives each button an
// image, a spoken name and a sound. effectIds_ then holds the sounds in button order.
void ListViewController::setUpSoundboard() {
    // Seeded with the time, so that the draw differs from one opening to the next.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const auto path = Resources::pathFor("JingliesSoundboard.plist");
    const Result<PlistValue> plist =
        path ? PropertyList::readFile(*path) : fail("JingliesSoundboard.plist is missing");
    const PlistDictionary* board = plist ? plist->asDictionary() : nullptr;
    // Without the list effectIds_ is not filled, so pressing a button finds no id and stays
    // silent.
    if (!board) {
        QLOG_ERROR("JingliesSoundboard.plist is missing or damaged; no soundboard");
        return;
    }
    // Builds the key from the number, "image%d" with 4 giving "image4", and returns an empty
    // string when the key is missing or is not a string.
    auto text = [board](const char* format, int n) -> std::string {
        char key[16];
        std::snprintf(key, sizeof key, format, n);
        auto it = board->find(key);
        if (it == board->end() || !it->second.asString())
            return {};
        return *it->second.asString();
    };

    effectIds_.clear();
    std::vector<int> drawn;
    int i = 0;
    while (i < 3) {
        // Gives 1 to 8. A number already drawn is thrown away without advancing i, and as only
        // three of eight are needed the loop finds an unused one.
        const int n = std::rand() % 8 + 1;
        if (std::find(drawn.begin(), drawn.end(), n) != drawn.end())
            continue;
        const std::string imageName = text("image%d", n);
        const std::string soundName = text("sound%d", n);
        const auto soundPath = Resources::pathFor(soundName + ".wav");
        // Counted up before the lookup because the buttons carry the tags 1 to 3.
        ++i;
        if (auto* button = qobject_cast<UIButton*>(UIView::viewWithTag(view(), i))) {
            Utilities::setImageForUIButton(*button, UIImage::imageNamed(imageName));
            //: A soundboard button; %1 is the effect's name, taken from its sound file.
            button->setAccessibleName(
                tr("Play %1 sound effect").arg(QString::fromStdString(effectName(soundName))));
        }

        // Stays 0 when the sound file is missing or cannot be turned into a URL.
        SystemSoundID sound = 0;
        if (soundPath) {
            CFURLRef url = CFURLCreateWithFileSystemPath(soundPath->string());
            if (url) {
                AudioServicesCreateSystemSoundID(url, &sound);
                // The URL came from a Create function, so this code owns it and has to release it.
                CFRelease(url);
            }
        } else {
            QLOG_ERROR("soundboard sound %s.wav is not shipped", soundName.c_str());
        }
        drawn.push_back(n);
        // Added even when it is 0; skipping it would shift the later sounds to the wrong buttons.
        effectIds_.emplace_back(sound);
    }
}

void ListViewController::jingliesTopButtonsPressed(QObject* sender) {
    auto* widget = qobject_cast<QWidget*>(sender);
    if (!widget)
        return;
    const int t = UIView::tag(widget);
    // Tag 1 maps to index 0. A widget without a tag, 0, asks for index -1 and gets 0, so nothing
    // is played.
    const std::uint32_t sound = getObjectAtIndex(t - 1, effectIds_);
    if (sound == 0)
        return;
    if (const OSStatus status = AudioServicesStartSystemSound(sound); status != noErr)
        Utilities::soundCouldNotStart(status, false);
}
