#pragma once

#include "SimpleArrowedMenuItem.h"

/// A submenu held on the client (command 13): body menuText, then a complete nested command list.
class ClientSubMenuItem : public SimpleArrowedMenuItem {
  public:
    ClientSubMenuItem(std::string menuText, std::shared_ptr<MenuItemList> subMenu)
        : SimpleArrowedMenuItem(std::move(menuText), getCommandID()),
          subMenu_(subMenu ? std::move(subMenu) : std::make_shared<MenuItemList>()) {}

    static std::int32_t getCommandID() { return 13; }
    static std::shared_ptr<ClientSubMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "ClientSubMenuItem"; }

    /// Never null.
    const std::shared_ptr<MenuItemList>& subMenu() const noexcept { return subMenu_; }
    void setSubMenu(std::shared_ptr<MenuItemList> list) {
        subMenu_ = list ? std::move(list) : std::make_shared<MenuItemList>();
    }

  private:
    std::shared_ptr<MenuItemList> subMenu_;
};
