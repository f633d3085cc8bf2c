#pragma once

#include "AudioModuleDelegate.h"
#include "IndexPath.h"
#include "MenuItem.h"
#include "UInt32Wrapper.h"

#include "AudioQueue.h"

#include "UIAlertView.h"
#include "UIImage.h"
#include "UIViewController.h"

#include <QPointF>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BaseListViewDelegate;
class ChangeEmailPromptDelegate;
class LevelMeterView;
class ListSource;
class QLabel;
class ToneMenuItem;
class UIButton;
class UILabel;
class UITableView;
class UITableViewCell;

/// The screen of every list: the root menu, client submenus, server categories (paged), the
/// favourites and the user's own items. It fetches its entries when it first appears, hands
/// them to a list delegate, plays tone entries in place in a sliding playback panel, and, when
/// its layout carries the three soundboard buttons, shows a soundboard above the list.
class ListViewController : public UIViewController,
                           public UIAlertViewDelegate,
                           public AudioModuleDelegate {
    Q_OBJECT
  public:
    /// A screen for a command; the entries of a client submenu come with it, the others are
    /// fetched when the screen first appears.
    ListViewController(std::string nibName, std::shared_ptr<MenuItem> menuItem);
    /// A screen without command or entries.
    explicit ListViewController(std::string nibName);
    ~ListViewController() override;

    static std::shared_ptr<ListViewController> create(std::string nibName,
                                                      std::shared_ptr<MenuItem> menuItem) {
        return std::make_shared<ListViewController>(std::move(nibName), std::move(menuItem));
    }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // UIAlertViewDelegate: the error alert; its dismissal leaves the screen.
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, int buttonIndex) override;

    // Services for the list delegates.
    void navigateWithIndexPath(const IndexPath& indexPath);
    void playQuilloraForIndexPath(const IndexPath& indexPath);
    /// The page of the list's category from startIndex on; a screen with other pages says how
    /// its next page comes. nullptr when the user stopped waiting for it.
    virtual std::shared_ptr<MenuItemList>
    loadMoreMediaItemsStartingAtIndex(std::int32_t startIndex);

    // Actions of the playback panel's buttons.
    void stopButtonPressed(QObject* sender = nullptr);
    void hidePlaybackPressed(QObject* sender = nullptr);
    void downloadButtonPressed(QObject* sender = nullptr);
    /// Adds the tone in the panel to the favourites or takes it out.
    void favoriteButtonPressed();
    /// Sends the tone with that reference to the user: asks to confirm the stored address, or
    /// opens the e-mail prompt when none is stored.
    void doDownload(const std::string& toneId);

    void startPlayQueueWithFile(const std::string& path);
    void stopPlayQueue();
    /// AudioModuleDelegate: the tone ended by itself or its output went away; the panel offers
    /// to play again.
    void playbackQueueStopped() override;
    /// Marks the cell of the row whose tone plays (and unmarks any other); the list delegates
    /// call it for every cell they make.
    void markPlayingRow(UITableViewCell& cell, const IndexPath& indexPath) const;
    void showInListLoading();
    void hideInListLoading();
    void setPlayingTitleText(const std::string& text);
    void animateAView(QWidget* view, QPointF fromPoint, QPointF toPoint, double fromOpacity,
                      double toOpoacity);
    void animatePlaybackViewIn();
    void animatePlaybackViewOut();

    // The soundboard.
    void jingliesTopButtonsPressed(QObject* sender);
    static std::uint32_t getObjectAtIndex(std::int32_t index,
                                          const std::vector<UInt32Wrapper>& from);

    /// True while a tone plays: the level meter has a queue attached.
    bool isPlaying() const;

    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    /// The entries; null until fetched. The list delegate shares this very list.
    const std::shared_ptr<MenuItemList>& dataArray() const { return dataArray_; }
    void setDataArray(std::shared_ptr<MenuItemList> list) { dataArray_ = std::move(list); }
    BaseListViewDelegate* listDelegate() const { return listDelegate_.get(); }
    UITableView* uiTableView() const { return uiTableView_; }
    QWidget* loadingView() const { return loadingView_; }
    QWidget* playbackView() const { return playbackView_; }
    QLabel* playingTitle() const { return playingTitle_; }
    UIButton* stopPlayButton() const { return stopPlayButton_; }
    /// The panel's heart; null when the server keeps no favourites.
    UIButton* favoriteButton() const { return favoriteButton_; }
    LevelMeterView* levelMeter() const { return levelMeter_; }
    bool playbackViewShowing() const { return playbackViewShowing_; }
    const IndexPath& selectedIndexPath() const { return selectedIndexPath_; }
    const std::vector<UInt32Wrapper>& effectIds() const { return effectIds_; }
    UIButton* jingliesButton01() const { return jingliesButton01_; }
    UIButton* jingliesButton02() const { return jingliesButton02_; }
    UIButton* jingliesButton03() const { return jingliesButton03_; }
    /// The line an empty personal list shows in place of rows; null until one was shown.
    UILabel* emptyListText() const { return emptyListText_; }

  protected:
    /// Hands the list to the delegate and shows what it renders.
    void attachDelegate(std::shared_ptr<BaseListViewDelegate> delegate);
    /// Says in one line what belongs in the list and how it gets there.
    void showEmptyListText(const std::string& text);
    void hideEmptyListText();

  private:
    void setUpSoundboard();
    /// Wires the level meter to the queue's levels; none detaches it.
    void attachLevelMeter(AudioQueueRef queue);
    /// The tone the panel shows; null when none.
    std::shared_ptr<ToneMenuItem> selectedTone() const;
    void showFavoriteState(bool favorite);
    /// The play picture on the panel's button, the meter at rest, no row marked.
    void showStopped();
    /// Marks or unmarks the cells in view as the tone plays or not.
    void refreshPlayingRow();
    /// Lets go of the audio module's delegate if it is this screen.
    void releaseAudioDelegate();

    UITableView* uiTableView_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* playbackView_ = nullptr;
    QLabel* playingTitle_ = nullptr;
    bool playbackViewShowing_ = false;
    UIButton* stopPlayButton_ = nullptr;
    UIButton* favoriteButton_ = nullptr;
    IndexPath selectedIndexPath_;
    /// The entry whose tone the panel plays, held so that its row is told by the entry itself.
    std::shared_ptr<MenuItem> playingEntry_;
    std::shared_ptr<MenuItem> menuItem_;
    /// Where the entries come from when they do not come with the command; null when nowhere.
    std::unique_ptr<ListSource> source_;
    std::shared_ptr<MenuItemList> dataArray_;
    LevelMeterView* levelMeter_ = nullptr;
    UIButton* jingliesButton01_ = nullptr;
    UIButton* jingliesButton02_ = nullptr;
    UIButton* jingliesButton03_ = nullptr;
    UILabel* emptyListText_ = nullptr;
    std::vector<UInt32Wrapper> effectIds_;

    std::shared_ptr<BaseListViewDelegate> listDelegate_;
    UIImage stopImage_;
    UIImage playImage_;
};
