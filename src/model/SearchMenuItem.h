#pragma once

#include "SimpleArrowedMenuItem.h"

/// A search entry (command 2): body an ignored text, menuText, serverSendbackId.
class SearchMenuItem : public SimpleArrowedMenuItem {
  public:
    SearchMenuItem(std::string menuText, std::int32_t serverSendbackId)
        : SimpleArrowedMenuItem(std::move(menuText), getCommandID()),
          serverSendbackId_(serverSendbackId) {}

    static std::int32_t getCommandID() { return 2; }
    /// Reads the record body after the type and the ignored text.
    static std::shared_ptr<SearchMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "SearchMenuItem"; }

    std::int32_t serverSendbackId() const noexcept { return serverSendbackId_; }
    void setServerSendbackId(std::int32_t value) noexcept { serverSendbackId_ = value; }

  private:
    std::int32_t serverSendbackId_ = 0;
};
