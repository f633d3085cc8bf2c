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

    /// The text the record carries between its type and its body; the server names a submenu
    /// of its own by it ("more" for its More screen). Nothing but additions of the client's own
    /// rows looks at it.
    const std::string& tag() const noexcept { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }

  private:
    std::shared_ptr<MenuItemList> subMenu_;
    std::string tag_;
};
