#include "MainListViewDelegate.h"

#include "ListViewController.h"

#include "Log.h"
#include "UINavigationController.h"

void MainListViewDelegate::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                            const IndexPath& indexPath) {
    QLOG("MainListViewDelegate: Clicked accessory button: %d", indexPath.row);
    if (!listViewController_)
        return;
    auto* nav = listViewController_->navigationController();
    const std::size_t depth = nav ? nav->viewControllers().size() : 0;
    if (nav)
        nav->setNavigationBarHidden(false, false);
    listViewController_->navigateWithIndexPath(indexPath);
    // An entry without a screen (a search, a ticker) opens nothing; the root menu then keeps
    // its bar hidden rather than showing an empty bar over itself.
    if (nav && nav->viewControllers().size() == depth)
        nav->setNavigationBarHidden(true, false);
}

void MainListViewDelegate::viewDidAppear(ListViewController& controller) {
    if (auto* nav = controller.navigationController())
        nav->setNavigationBarHidden(true, true);
    controller.view()->setGeometry(0, 0, 320, 460);
}
