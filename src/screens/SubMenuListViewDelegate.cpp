#include "SubMenuListViewDelegate.h"

#include "ImageMenuItem.h"
#include "ListViewController.h"
#include "ToneMakerMenuItem.h"
#include "ToneMakerViewController.h"
#include "ToneMenuItem.h"
#include "UICustomButton.h"

#include "Log.h"
#include "UINavigationController.h"

#include <algorithm>
#include <cstdio>

void SubMenuListViewDelegate::logIndices() const {
    QLOG("cuurIndex: %i, maxIndex:%i", currIndex_, maxIndex_);
}

int SubMenuListViewDelegate::numberOfSectionsInTableView(UITableView&) {
    logIndices();
    // Compared as unsigned numbers, so a negative maxIndex from the server counts as huge
    // rather than switching paging off.
    return static_cast<std::uint32_t>(entryCount()) < static_cast<std::uint32_t>(maxIndex_) ? 2 : 1;
}

int SubMenuListViewDelegate::tableViewNumberOfRowsInSection(UITableView&, int section) {
    return section == 1 ? 1 : entryCount();
}

std::unique_ptr<UITableViewCell>
SubMenuListViewDelegate::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                        const IndexPath& indexPath) {
    if (indexPath.section == 1) {
        // The table queues every cell that leaves the view for reuse, so a load-more cell made
        // anew at each reload would pile up in the queue; the queued one is taken instead.
        auto cell = tableView.dequeueReusableCellWithIdentifier(kMoreCellIdentifier);
        if (!cell)
            cell = std::make_unique<UITableViewCell>(UITableViewCellStyle::Default,
                                                     kMoreCellIdentifier);
        //: The last row of a long list: %L1 rows of the %Ln the category has are shown, a tap
        //: loads more.
        cell->setText(
            tr("[%L1 of %Ln] Load more ...", nullptr, maxIndex_).arg(entryCount()).toStdString());
        cell->setIndentationLevel(1);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
        cell->setTextColor(Qt::white);
        return cell;
    }
    auto cell = mainCell(tableView);
    // A white background under white text would leave the rows unreadable; the rows keep the
    // dark background of the list instead.
    cell->setBackgroundColor(Qt::black);
    auto entry = entryAt(indexPath.row);
    if (!entry)
        return cell;
    entry->getUITableViewCell(*cell);
    // A tone row plays in place when tapped; its microphone button records a voice tone over
    // it.
    if (entry->commandID() == ToneMenuItem::kCommandID) {
        std::weak_ptr<BaseListViewDelegate> weak = weak_from_this();
        cell->setAccessoryView(UICustomButton::accessoryButton(
            indexPath, UIImage::imageNamed("microphone.png"), "Record over " + entry->menuText(),
            [weak](UICustomButton& button) {
                if (auto self = std::static_pointer_cast<SubMenuListViewDelegate>(weak.lock()))
                    self->clickedAccessory(button);
            }));
        if (listViewController_)
            listViewController_->markPlayingRow(*cell, indexPath);
    }
    return cell;
}

double SubMenuListViewDelegate::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                 const IndexPath& indexPath) {
    // Every row, the load-more row included, takes the height rule of the entry at its row
    // number in the list (the load-more row: the first entry).
    if (entryCommandIDAt(indexPath.row) != ImageMenuItem::kCommandID)
        return 40.0;
    const double h = static_cast<double>(rowHeight_) + 5.0;
    return h < 40.0 ? 55.0 : h;
}

void SubMenuListViewDelegate::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                               const IndexPath& indexPath) {
    if (indexPath.section == 1) {
        addToListInTable(tableView, indexPath);
        return;
    }
    if (auto entry = entryAt(indexPath.row))
        resolveViewControllerForCommandID(entry->commandID(), indexPath);
}

void SubMenuListViewDelegate::resolveViewControllerForCommandID(std::int32_t commandID,
                                                                const IndexPath& andRow) {
    if (!listViewController_)
        return;
    if (commandID == ToneMenuItem::kCommandID)
        listViewController_->playQuilloraForIndexPath(andRow);
    else if (commandID == ToneMakerMenuItem::kCommandID)
        ToneMakerViewController::chooseFile(*listViewController_);
    else
        listViewController_->navigateWithIndexPath(andRow);
}

void SubMenuListViewDelegate::tableViewAccessoryButtonTappedForRowWithIndexPath(
    UITableView&, const IndexPath& indexPath) {
    auto entry = entryAt(indexPath.row);
    if (entry && entry->commandID() == ToneMenuItem::kCommandID && listViewController_)
        listViewController_->navigateWithIndexPath(indexPath);
}

void SubMenuListViewDelegate::clickedAccessory(UICustomButton& button) {
    QLOG("clicked index %d", button.indexPath().row);
    if (listViewController_ && listViewController_->uiTableView())
        tableViewAccessoryButtonTappedForRowWithIndexPath(*listViewController_->uiTableView(),
                                                          button.indexPath());
}

void SubMenuListViewDelegate::addToListInTable(UITableView& tableView, const IndexPath&) {
    if (!listViewController_)
        return;
    const int n = entryCount();
    // Loaded from the keyboard: the load-more row was the current one.
    const std::optional<IndexPath> current = tableView.currentRow();
    const bool byKeys = current && current->section == 1;
    auto more = listViewController_->loadMoreMediaItemsStartingAtIndex(n);
    // None: the user stopped waiting for the page, and the list stays as it was.
    if (!more)
        return;
    currIndex_ = n;
    dataArray_->append(*more);
    tableView.reloadData();
    // The last three old rows stay in sight above the new ones; with fewer than three held
    // before, the list starts at its first row.
    const int target = std::max(0, currIndex_ - 3);
    if (entryCount() > 0)
        tableView.scrollToRowAtIndexPath(IndexPath::indexPathForRow(target, 0),
                                         UITableViewScrollPosition::Middle, true);
    // The keyboard stays where the new rows begin: on the last row held before, so that Down
    // goes on to the first new one.
    if (byKeys && entryCount() > n && n > 0)
        tableView.setCurrentRow(IndexPath::indexPathForRow(n - 1, 0));
}

void SubMenuListViewDelegate::viewDidAppear(ListViewController& controller) {
    logIndices();
    if (auto* nav = controller.navigationController())
        nav->setNavigationBarHidden(false, true);
}

void SubMenuListViewDelegate::viewWillDisappear(ListViewController&) {
    QLOG("Submenu Disapearing");
}
