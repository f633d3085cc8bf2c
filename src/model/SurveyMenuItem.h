#pragma once

#include "SimpleArrowedMenuItem.h"

/// A survey (command 7): body menuText, serverSendbackId (the survey id).
class SurveyMenuItem : public SimpleArrowedMenuItem {
  public:
    SurveyMenuItem(std::string menuText, std::int32_t serverSendbackId)
        : SimpleArrowedMenuItem(std::move(menuText), getCommandID()),
          serverSendbackId_(serverSendbackId) {}

    static std::int32_t getCommandID() { return 7; }
    /// Reads the record body after the type and the ignored text.
    static std::shared_ptr<SurveyMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "SurveyMenuItem"; }

    std::int32_t serverSendbackId() const noexcept { return serverSendbackId_; }
    void setServerSendbackId(std::int32_t value) noexcept { serverSendbackId_ = value; }

  private:
    std::int32_t serverSendbackId_ = 0;
};
