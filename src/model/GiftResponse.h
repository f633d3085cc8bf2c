#pragma once

#include "Response.h"

#include <string>

/// Reply to sending an item: giftId, then text (shown to the user).
class GiftResponse : public Response {
  public:
    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "GiftResponse"; }

    const std::string& giftId() const noexcept { return giftId_; }
    void setGiftId(std::string text) { giftId_ = std::move(text); }
    const std::string& text() const noexcept { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

  private:
    std::string giftId_;
    std::string text_;
};
