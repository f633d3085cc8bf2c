#pragma once

#include "SimpleArrowedMenuItem.h"

/// Opens a server category (command 1): body menuText, cartridgeID.
class ServerSubMenuItem : public SimpleArrowedMenuItem {
  public:
    ServerSubMenuItem(std::string menuText, std::int32_t cartridgeID)
        : SimpleArrowedMenuItem(std::move(menuText), getCommandID()), cartridgeID_(cartridgeID) {}

    static std::int32_t getCommandID() { return 1; }
    /// Reads the record body after the type and the ignored text.
    static std::shared_ptr<ServerSubMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "ServerSubMenuItem"; }

    std::int32_t cartridgeID() const noexcept { return cartridgeID_; }
    void setCartridgeID(std::int32_t value) noexcept { cartridgeID_ = value; }

  private:
    std::int32_t cartridgeID_ = 0;
};
