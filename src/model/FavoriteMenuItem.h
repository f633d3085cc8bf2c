#pragma once

#include "SimpleArrowedMenuItem.h"

/// The favourites list (command 4): body menuText, serverSendbackId.
class FavoriteMenuItem : public SimpleArrowedMenuItem {
  public:
    FavoriteMenuItem(std::string menuText, std::int32_t serverSendbackId)
        : SimpleArrowedMenuItem(std::move(menuText), getCommandID()),
          serverSendbackId_(serverSendbackId) {}

    static std::int32_t getCommandID() { return 4; }
    /// Reads the record body after the type and the ignored text.
    static std::shared_ptr<FavoriteMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "FavoriteMenuItem"; }

    std::int32_t serverSendbackId() const noexcept { return serverSendbackId_; }
    void setServerSendbackId(std::int32_t value) noexcept { serverSendbackId_ = value; }

  private:
    std::int32_t serverSendbackId_ = 0;
};
