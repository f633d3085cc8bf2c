#pragma once

#include "BaseListViewDelegate.h"

#include <QCoreApplication>

class UICustomButton;

/// Categories and client submenus. While fewer entries are held than the category's maxIndex,
/// a second section holds one load-more row that fetches the next page.
class SubMenuListViewDelegate : public BaseListViewDelegate {
    Q_DECLARE_TR_FUNCTIONS(SubMenuListViewDelegate)

  public:
    static constexpr const char* kMoreCellIdentifier = "MoreCell";

    using BaseListViewDelegate::BaseListViewDelegate;

    int numberOfSectionsInTableView(UITableView& tableView) override;
    int tableViewNumberOfRowsInSection(UITableView& tableView, int section) override;
    std::unique_ptr<UITableViewCell>
    tableViewCellForRowAtIndexPath(UITableView& tableView, const IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                            const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView& tableView,
                                                           const IndexPath& indexPath) override;

    /// Loads the page after the entries held and appends it.
    void addToListInTable(UITableView& tableView, const IndexPath& indexPath);
    /// A tone is previewed in place; any other entry opens its screen.
    void resolveViewControllerForCommandID(std::int32_t commandID, const IndexPath& andRow);
    /// The action of a row's accessory button.
    void clickedAccessory(UICustomButton& button);

    void viewDidAppear(ListViewController& controller) override;
    void viewWillDisappear(ListViewController& controller) override;

  private:
    void logIndices() const;
};
