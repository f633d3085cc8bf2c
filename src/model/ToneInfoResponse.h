#pragma once

#include "Image.h"
#include "Response.h"

#include <cstdint>
#include <optional>
#include <string>

/// Recording limits and identity of a voice tone theme: minRecordTime, maxRecordTime
/// (milliseconds), referenceString, title, imageId, then a data block that becomes image
/// (named after title).
class ToneInfoResponse : public Response {
  public:
    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "ToneInfoResponse"; }

    std::int32_t minRecordTime() const noexcept { return minRecordTime_; }
    void setMinRecordTime(std::int32_t value) noexcept { minRecordTime_ = value; }
    std::int32_t maxRecordTime() const noexcept { return maxRecordTime_; }
    void setMaxRecordTime(std::int32_t value) noexcept { maxRecordTime_ = value; }
    const std::string& referenceString() const noexcept { return referenceString_; }
    void setReferenceString(std::string text) { referenceString_ = std::move(text); }
    const std::string& title() const noexcept { return title_; }
    void setTitle(std::string text) { title_ = std::move(text); }
    /// The theme's identifier; its decimal text is the theme id of the recording upload.
    std::int32_t imageId() const noexcept { return imageId_; }
    void setImageId(std::int32_t value) noexcept { imageId_ = value; }
    /// Absent until a successful reply was parsed.
    const std::optional<Image>& image() const noexcept { return image_; }
    void setImage(std::optional<Image> image) { image_ = std::move(image); }

  private:
    std::int32_t minRecordTime_ = 0;
    std::int32_t maxRecordTime_ = 0;
    std::string referenceString_;
    std::string title_;
    std::int32_t imageId_ = 0;
    std::optional<Image> image_;
};
