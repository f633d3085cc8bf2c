#include "MainListViewDelegate.h"

#include "ListViewController.h"

#include "Log.h"
#include "UINavigationController.h"

void MainListViewDelegate::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                            const IndexPath& indexPath) {
    QLOG("MainListViewDelegate: Clicked accessory button: %d", indexPath.row);
    if (!listViewController_)
        return;
    if (auto* nav = listViewController_->navigationController())
        nav->setNavigationBarHidden(false, false);
    listViewController_->navigateWithIndexPath(indexPath);
}

void MainListViewDelegate::viewDidAppear(ListViewController& controller) {
    if (auto* nav = controller.navigationController())
        nav->setNavigationBarHidden(true, true);
    controller.view()->setGeometry(0, 0, 320, 460);
}
