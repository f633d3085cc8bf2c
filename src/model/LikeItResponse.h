#pragma once

#include "Response.h"

#include <string>

/// Reply to naming a recorded voice tone: imageId, the identifier of the tone the server made.
class LikeItResponse : public Response {
  public:
    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "LikeItResponse"; }

    const std::string& imageId() const noexcept { return imageId_; }
    void setImageId(std::string text) { imageId_ = std::move(text); }

  private:
    std::string imageId_;
};
