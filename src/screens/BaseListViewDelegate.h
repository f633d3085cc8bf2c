#pragma once

#include "MenuItem.h"
#include "UITableView.h"

#include <QCoreApplication>
#include <cstdint>
#include <memory>

class ListViewController;

/// Renders the rows of a list screen and answers taps on them. The entry list is the very list
/// the screen holds, so entries appended here (a further page) are seen by the screen. The
/// screen owns its delegate (shared, so alerts and sheets can hold it weakly); the delegate
/// only points back at the screen.
class BaseListViewDelegate : public UITableViewDataSource,
                             public UITableViewDelegate,
                             public std::enable_shared_from_this<BaseListViewDelegate> {
    Q_DECLARE_TR_FUNCTIONS(BaseListViewDelegate)

  public:
    static constexpr const char* kMainCellIdentifier = "MainCell:";

    BaseListViewDelegate(std::shared_ptr<MenuItemList> dataArray,
                         ListViewController* listViewController);
    ~BaseListViewDelegate() override = default;

    int tableViewNumberOfRowsInSection(UITableView& tableView, int section) override;
    std::unique_ptr<UITableViewCell>
    tableViewCellForRowAtIndexPath(UITableView& tableView, const IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView& tableView,
                                                           const IndexPath& indexPath) override;

    /// Called by the screen when it has appeared and when it is about to go.
    virtual void viewDidAppear(ListViewController& controller);
    virtual void viewWillDisappear(ListViewController& controller);

    /// Never null.
    const std::shared_ptr<MenuItemList>& dataArray() const { return dataArray_; }
    void setDataArray(std::shared_ptr<MenuItemList> list);
    ListViewController* listViewController() const { return listViewController_; }
    void setListViewController(ListViewController* controller) { listViewController_ = controller; }
    std::int32_t maxIndex() const { return maxIndex_; }
    void setMaxIndex(std::int32_t value) { maxIndex_ = value; }
    std::int32_t currIndex() const { return currIndex_; }
    void setCurrIndex(std::int32_t value) { currIndex_ = value; }
    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float value) { rowHeight_ = value; }

  protected:
    /// The entry at a row of section 0; nullptr past the end of the list.
    std::shared_ptr<MenuItem> entryAt(int row) const;
    /// The command identifier of the entry at a row without making the entry (the table asks
    /// every row's height at each reload); 0 past the end of the list.
    std::int32_t entryCommandIDAt(int row) const {
        if (row < 0 || row >= entryCount())
            return 0;
        return dataArray_->commandIDAt(static_cast<std::size_t>(row));
    }
    int entryCount() const { return static_cast<int>(dataArray_->size()); }
    /// A "MainCell:" cell from the table's queue or a new one: white text, no highlight.
    static std::unique_ptr<UITableViewCell> mainCell(UITableView& tableView);

    std::shared_ptr<MenuItemList> dataArray_;
    ListViewController* listViewController_ = nullptr;
    std::int32_t maxIndex_ = 0;
    std::int32_t currIndex_ = 0;
    float rowHeight_ = 0.0f;
};
