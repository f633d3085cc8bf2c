#pragma once

#include "Response.h"

#include <string>

/// Reply to adding a tone to the favourites or taking it out: whether the tone is now a
/// favourite, then a text for the user.
class FavoriteEditResponse : public Response {
  public:
    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "FavoriteEditResponse"; }

    bool isFavorite() const noexcept { return isFavorite_; }
    void setIsFavorite(bool favorite) { isFavorite_ = favorite; }
    const std::string& text() const noexcept { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

  private:
    bool isFavorite_ = false;
    std::string text_;
};
