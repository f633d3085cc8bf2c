#pragma once

#include "SimpleArrowedMenuItem.h"

/// The user's own items (command 59): body menuText, serverSendbackId.
class MyQuillorasMenuItem : public SimpleArrowedMenuItem {
  public:
    MyQuillorasMenuItem(std::string menuText, std::int32_t serverSendbackId)
        : SimpleArrowedMenuItem(std::move(menuText), getCommandID()),
          serverSendbackId_(serverSendbackId) {}

    static std::int32_t getCommandID() { return 59; }
    /// Reads the record body after the type and the ignored text.
    static std::shared_ptr<MyQuillorasMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "MyQuillorasMenuItem"; }

    std::int32_t serverSendbackId() const noexcept { return serverSendbackId_; }
    void setServerSendbackId(std::int32_t value) noexcept { serverSendbackId_ = value; }

  private:
    std::int32_t serverSendbackId_ = 0;
};
