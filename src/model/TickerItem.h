#pragma once

#include "Image.h"

#include <cstdint>
#include <string>

class ResponseParser;

/// One entry of a ticker: a reference and a named picture. On the wire each entry is preceded
/// by the tag getCommandID() (34).
class TickerItem {
  public:
    TickerItem() = default;
    TickerItem(std::string refId, Image image)
        : refId_(std::move(refId)), mImage_(std::move(image)) {}

    static std::int32_t getCommandID() { return 34; }
    /// Reads the entry body after its tag: refId, image name, image data block.
    static TickerItem menuItemFromParser(ResponseParser& parser);

    const std::string& refId() const noexcept { return refId_; }
    void setRefId(std::string refId) { refId_ = std::move(refId); }
    const Image& mImage() const noexcept { return mImage_; }
    void setMImage(Image image) { mImage_ = std::move(image); }

  private:
    std::string refId_;
    Image mImage_;
};
