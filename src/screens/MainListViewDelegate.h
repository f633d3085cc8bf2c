#pragma once

#include "SubMenuListViewDelegate.h"

/// The root menu: the bar stays hidden on it, and every row opens its screen (tones are not
/// previewed in place here).
class MainListViewDelegate : public SubMenuListViewDelegate {
  public:
    using SubMenuListViewDelegate::SubMenuListViewDelegate;

    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const IndexPath& indexPath) override;
    void viewDidAppear(ListViewController& controller) override;
};
