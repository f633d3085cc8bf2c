#pragma once

#include "BaseListViewDelegate.h"
#include "ToneMenuItem.h"

#include "UIActionSheet.h"
#include "UIAlertView.h"

#include <QCoreApplication>
#include <QPointer>

class UICustomButton;

/// The favourites and the user's own items: a tap plays the row's tone; the row's plus button
/// offers to have the tone e-mailed to the user ("Download It") or shared with a friend
/// ("Share It"). Pictures among the favourites follow the tones, each row as in its category,
/// and a tap opens the picture's preview.
class FavoriteListViewDelegate : public BaseListViewDelegate,
                                 public UIActionSheetDelegate,
                                 public UIAlertViewDelegate {
    Q_DECLARE_TR_FUNCTIONS(FavoriteListViewDelegate)

  public:
    using BaseListViewDelegate::BaseListViewDelegate;
    /// A sheet or alert still up tells nobody once the delegate is gone.
    ~FavoriteListViewDelegate() override;

    std::unique_ptr<UITableViewCell>
    tableViewCellForRowAtIndexPath(UITableView& tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const IndexPath& indexPath) override;
    /// Tone rows take the table's height, picture rows the page's row height.
    double tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                            const IndexPath& indexPath) override;

    /// The plus button of a row.
    void clickedAccessory(UICustomButton& button);

    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;

    void viewDidAppear(ListViewController& controller) override;

    /// The entry whose plus button was pressed last; every later answer refers to it.
    const std::shared_ptr<ToneMenuItem>& selectedItem() const { return selectedItem_; }

  private:
    void setBarButtonsEnabled(bool enabled);
    void pushEmailPrompt();

    std::shared_ptr<ToneMenuItem> selectedItem_;
    QPointer<UIActionSheet> sheet_;
    QPointer<UIAlertView> alert_;
};
