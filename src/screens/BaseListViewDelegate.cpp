/*
 * Supplies the default behaviour of a list screen's table: one row per entry, a placeholder cell,
 * and taps passed on to the screen for navigation. Subclasses override what they need and build on
 * entryAt and mainCell. The entry list is shared with its other holders, so the row count follows
 * whatever they append.
 */
#include "BaseListViewDelegate.h"

#include "ListViewController.h"

#include "Log.h"

// A null list becomes an empty one here and in setDataArray, because entryCount and entryAt
// dereference the list unchecked.
BaseListViewDelegate::BaseListViewDelegate(std::shared_ptr<MenuItemList> dataArray,
                                           ListViewController* listViewController)
    : dataArray_(dataArray ? std::move(dataArray) : std::make_shared<MenuItemList>()),
      listViewController_(listViewController) {}

void BaseListViewDelegate::setDataArray(std::shared_ptr<MenuItemList> list) {
    dataArray_ = list ? std::move(list) : std::make_shared<MenuItemList>();
}

std::shared_ptr<MenuItem> BaseListViewDelegate::entryAt(int row) const {
    if (row < 0 || row >= entryCount())
        return nullptr;
    return (*dataArray_)[static_cast<std::size_t>(row)];
}

// Selection style and text colour are set only when a cell is made. A cell from the queue skips
// that step, so callers set whatever differs between rows, such as text and background, each time.
std::unique_ptr<UITableViewCell> BaseListViewDelegate::mainCell(UITableView& tableView) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kMainCellIdentifier);
    if (!cell) {
        cell =
            std::make_unique<UITableViewCell>(UITableViewCellStyle::Default, kMainCellIdentifier);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->setTextColor(Qt::white);
    }
    return cell;
}

int BaseListViewDelegate::tableViewNumberOfRowsInSection(UITableView&, int) {
    return entryCount();
}

std::unique_ptr<UITableViewCell>
BaseListViewDelegate::tableViewCellForRowAtIndexPath(UITableView& tableView, const IndexPath&) {
    auto cell = mainCell(tableView);
    cell->setBackgroundColor(Qt::black);
    cell->setText(tr("Delegate Missing").toStdString());
    return cell;
}

// The screen pointer may be null; the tap is then ignored.
void BaseListViewDelegate::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                            const IndexPath& indexPath) {
    if (listViewController_)
        listViewController_->navigateWithIndexPath(indexPath);
}

void BaseListViewDelegate::tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView&,
                                                                             const IndexPath&) {}

void BaseListViewDelegate::viewDidAppear(ListViewController&) {
    QLOG("No Custom Apear Code - define in a subclass if you need it");
}

void BaseListViewDelegate::viewWillDisappear(ListViewController&) {}
