#pragma once

#include "MenuItem.h"
#include "TickerItem.h"

#include <vector>

/// A ticker of pictures (command 57): body menuText, an entry count, then per entry a tag and,
/// for tag 34, a TickerItem body. Kept but not shown: its row reads "Unsupported".
class TickerMenuItem : public MenuItem {
  public:
    TickerMenuItem(std::string menuText, std::vector<TickerItem> images)
        : MenuItem(std::move(menuText), getCommandID()), imageItems_(std::move(images)) {}

    static std::int32_t getCommandID() { return 57; }
    static std::shared_ptr<TickerMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "TickerMenuItem"; }

    const std::vector<TickerItem>& imageItems() const noexcept { return imageItems_; }
    void setImageItems(std::vector<TickerItem> items) { imageItems_ = std::move(items); }

  private:
    std::vector<TickerItem> imageItems_;
};
