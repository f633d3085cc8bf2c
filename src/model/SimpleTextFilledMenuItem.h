#pragma once

#include "MenuItem.h"

/// A command whose row shows only its text, without an accessory.
class SimpleTextFilledMenuItem : public MenuItem {
  public:
    using MenuItem::MenuItem;

    TableViewCell& getUITableViewCell(TableViewCell& cell) const override;
    const char* className() const override { return "SimpleTextFilledMenuItem"; }
};
