#pragma once

#include "Response.h"

#include <cstdint>
#include <string>

/// Common header of a tone or picture download: contentType, credits, imageIdForPassback, title,
/// description, copyright. Only its subclasses are made.
class MediaResponse : public Response {
  public:
    using Response::Response;

    // Reads the header and nothing beyond it. An override that skipped this call would take header
    // fields for its own.
    void parseCustom() override;
    const char* className() const override { return "MediaResponse"; }

    std::int32_t contentType() const noexcept { return contentType_; }
    void setContentType(std::int32_t value) noexcept { contentType_ = value; }
    std::int32_t credits() const noexcept { return credits_; }
    void setCredits(std::int32_t value) noexcept { credits_ = value; }
    /// The item identifier later requests quote back.
    const std::string& imageIdForPassback() const noexcept { return imageIdForPassback_; }
    void setImageIdForPassback(std::string text) { imageIdForPassback_ = std::move(text); }
    const std::string& title() const noexcept { return title_; }
    void setTitle(std::string text) { title_ = std::move(text); }
    /// Never filled from the wire.
    const std::string& clientFileName() const noexcept { return clientFileName_; }
    void setClientFileName(std::string text) { clientFileName_ = std::move(text); }
    const std::string& description() const noexcept { return description_; }
    void setDescription(std::string text) { description_ = std::move(text); }
    const std::string& copyright() const noexcept { return copyright_; }
    void setCopyright(std::string text) { copyright_ = std::move(text); }

  private:
    // Both numbers stay zero until parseCustom or a setter fills them.
    std::int32_t contentType_ = 0;
    std::int32_t credits_ = 0;
    std::string imageIdForPassback_;
    std::string title_;
    std::string clientFileName_;
    std::string description_;
    std::string copyright_;
};
