#pragma once

#include "MenuItem.h"

/// A command whose row shows its text and an arrow: it opens a screen of its own.
class SimpleArrowedMenuItem : public MenuItem {
  public:
    using MenuItem::MenuItem;

    TableViewCell& getUITableViewCell(TableViewCell& cell) const override;
    const char* className() const override { return "SimpleArrowedMenuItem"; }
};
