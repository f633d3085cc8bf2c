/*
 * Draws the rows of a favourites or own-items list and runs the dialogue behind a tone row's plus
 * button. A tap is routed by the entry's command id to the file chooser, the picture preview or
 * the player of the list screen. A plus press stores the entry in selectedItem_ and opens a sheet;
 * its answer leads to the share screen, the address prompt or an alert, and the alert's answer
 * sends the gift request or opens the prompt. The later steps get only a button index, so they
 * depend on selectedItem_ having been set first.
 */
#include "FavoriteListViewDelegate.h"

#include "CommunicationManager.h"
#include "EMailPromptViewController.h"
#include "ImageMenuItem.h"
#include "ListViewController.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "ShareViewController.h"
#include "ToneMakerMenuItem.h"
#include "ToneMakerViewController.h"
#include "UICustomButton.h"
#include "UtilitiesUI.h"

#include "Log.h"
#include "UINavigationController.h"
#include "UIWindow.h"

std::unique_ptr<UITableViewCell>
FavoriteListViewDelegate::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                         const IndexPath& indexPath) {
    // Built in two ways: a picture or tone-maker entry fills the cell itself and leaves early, so
    // it gets neither a plus button nor the playing mark. The other rows are put together here,
    // and a missing entry yields a row with empty text.
    auto cell = mainCell(tableView);
    cell->setBackgroundColor(Qt::black);
    auto entry = entryAt(indexPath.row);
    // A picture among the favourites shows as in its category and opens its preview.
    if (entry && (entry->commandID() == ImageMenuItem::kCommandID ||
                  entry->commandID() == ToneMakerMenuItem::kCommandID)) {
        entry->getUITableViewCell(*cell);
        return cell;
    }
    cell->setText(entry ? entry->menuText() : std::string());
    cell->setRowImageNamed("playSide.png");

    // The button's handler holds a weak pointer, so a press that comes after the delegate has gone
    // does nothing, and the button does not keep the delegate alive.
    std::weak_ptr<BaseListViewDelegate> weak = weak_from_this();
    cell->setAccessoryView(UICustomButton::accessoryButton(
        indexPath, UIImage::imageNamed("plus.png"),
        //: The accessible name of a favourite row's "+" button; %1 is the item's name.
        tr("Send or share %1")
            .arg(QString::fromStdString(entry ? entry->menuText() : std::string()))
            .toStdString(),
        [weak](UICustomButton& button) {
            if (auto self = std::static_pointer_cast<FavoriteListViewDelegate>(weak.lock()))
                self->clickedAccessory(button);
        }));
    // refreshPlayingRow reaches the visible cells only, so a row that scrolls in while its tone
    // plays gets its mark here.
    if (listViewController_)
        listViewController_->markPlayingRow(*cell, indexPath);
    return cell;
}

double FavoriteListViewDelegate::tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                                  const IndexPath& indexPath) {
    if (entryCommandIDAt(indexPath.row) != ImageMenuItem::kCommandID)
        return UITableViewDelegate::tableViewHeightForRowAtIndexPath(tableView, indexPath);
    // A row height of 60 gives 65, and 35 gives exactly 40, which stands. Anything that stays
    // under 40 becomes 55, so a height of 0 (5 after the addition) still leaves a usable row.
    const double h = static_cast<double>(rowHeight_) + 5.0;
    return h < 40.0 ? 55.0 : h;
}

void FavoriteListViewDelegate::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                                const IndexPath& indexPath) {
    QLOG("Clicked accessory button: %d", indexPath.row);
    if (!listViewController_)
        return;
    // A missing entry falls through to the play branch, where the screen checks the row against
    // its own list and ignores one out of range.
    auto entry = entryAt(indexPath.row);
    if (entry && entry->commandID() == ToneMakerMenuItem::kCommandID)
        ToneMakerViewController::chooseFile(*listViewController_);
    else if (entry && entry->commandID() == ImageMenuItem::kCommandID)
        listViewController_->navigateWithIndexPath(indexPath);
    else
        listViewController_->playQuilloraForIndexPath(indexPath);
}

void FavoriteListViewDelegate::setBarButtonsEnabled(bool enabled) {
    if (!listViewController_)
        return;
    UINavigationItem& item = listViewController_->navigationItem();
    for (UIBarButtonItem* button :
         {item.rightBarButtonItem(), item.leftBarButtonItem(), item.backBarButtonItem()})
        if (button)
            button->setEnabled(enabled);
}

void FavoriteListViewDelegate::clickedAccessory(UICustomButton& button) {
    QLOG("clicked accessory");
    // Assigned before the check, so a press on an entry that is no tone also drops the earlier
    // selection. It returns before the bar buttons are disabled, as no sheet would follow to
    // enable them again.
    selectedItem_ = std::dynamic_pointer_cast<ToneMenuItem>(entryAt(button.indexPath().row));
    if (!selectedItem_)
        return;
    QLOG("commandID: %d", selectedItem_->commandID());
    // The bar stays disabled while the sheet is up; actionSheetClickedButtonAtIndex enables it
    // again.
    setBarButtonsEnabled(false);

    // The answers come back as 0 for "Download It" and 1 for "Share It"; the handler takes any
    // other index as a cancel.
    auto* sheet =
        UIActionSheet::create("", tr("Cancel").toStdString(), "",
                              {tr("Download It").toStdString(), tr("Share It").toStdString()});
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->setDelegate(static_cast<UIActionSheetDelegate*>(this));
    sheet_ = sheet;
    sheet->showInView(listViewController_ ? listViewController_->view() : nullptr);
}

FavoriteListViewDelegate::~FavoriteListViewDelegate() {
    // Both are QPointers, which turn null when their widget is destroyed, so only a sheet or alert
    // that still exists is told to forget this object.
    if (sheet_)
        sheet_->setDelegate(static_cast<UIActionSheetDelegate*>(nullptr));
    if (alert_)
        alert_->setDelegate(static_cast<UIAlertViewDelegate*>(nullptr));
}

// Needs selectedItem_ to be set; both callers return early when it is null. Without a navigation
// controller the new prompt is simply dropped.
void FavoriteListViewDelegate::pushEmailPrompt() {
    auto prompt = EMailPromptViewController::create("EMailPromptView");
    prompt->setToneId(selectedItem_->referenceString());
    if (listViewController_)
        if (auto* nav = listViewController_->navigationController())
            nav->pushViewController(prompt, true);
}

void FavoriteListViewDelegate::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    QLOG("clicked %d", buttonIndex);
    // Comes before every early return, so that each answer, a cancel included, gives the bar back.
    setBarButtonsEnabled(true);
    if (!selectedItem_)
        return;
    if (buttonIndex == 0) {
        const auto& address = Properties::sharedInstance().emailAddress();
        // With an address stored the user confirms it first; without one there is nothing to
        // confirm and the prompt opens directly.
        if (address) {
            auto alert = UIAlertView::create(
                "",
                //: %1 is the e-mail address the tone goes to.
                tr("Send tone to: %1?").arg(QString::fromStdString(*address)).toStdString(),
                tr("Change").toStdString(), {tr("Send").toStdString()});
            alert->setEscapeButtonIndex(-1); // Escape leaves it: "Change" is no cancel
            alert->setDelegate(static_cast<UIAlertViewDelegate*>(this));
            alert_ = alert;
            alert->show();
        } else {
            pushEmailPrompt();
        }
    } else if (buttonIndex == 1) {
        auto share = ShareViewController::create("ShareView");
        share->setToneId(selectedItem_->referenceString());
        if (listViewController_)
            if (auto* nav = listViewController_->navigationController())
                nav->pushViewController(share, true);
    }
}

void FavoriteListViewDelegate::alertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex) {
    if (!selectedItem_)
        return;
    if (buttonIndex == 0) {
        pushEmailPrompt();
        return;
    }
    // Only index 1, "Send", goes on to the request; any index besides 0 and 1 ends here without
    // sending.
    if (buttonIndex != 1)
        return;
    QuillorasAppDelegate* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    // The address is read again at the moment of sending, not carried over from the alert's
    // question.
    const auto& address = Properties::sharedInstance().emailAddress();
    // The recipient field is the address followed by "|0|"; with no address stored it is "|0|"
    // alone.
    const std::string to = address.value_or("") + "|0|";
    auto reply =
        CommunicationManager::giftRequestWithImageId({.imageId = selectedItem_->referenceString(),
                                                      .from = "You",
                                                      .to = to,
                                                      .message = "Quilloras.",
                                                      .forDownload = true});
    // The loading sheet goes before the outcome is shown, on success and on error alike.
    if (app)
        app->hideLoading();
    if (reply->hasError())
        Utilities::dispachErrorWithResponse(*reply);
    else
        Utilities::showPopupWithOkButtonWithText(reply->text());
}

// Called by the list screen at the end of its own viewDidAppear, after the table has been filled
// and shown.
void FavoriteListViewDelegate::viewDidAppear(ListViewController& controller) {
    if (auto* nav = controller.navigationController())
        nav->setNavigationBarHidden(false, true);
}
