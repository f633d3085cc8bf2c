#pragma once

#include "Bytes.h"
#include "MenuItem.h"

/// A picture of a category page (command 314). Read without a type tag: imageID, imageName,
/// opCode (1 opens the personalise screen), imageLength, then exactly imageLength raw bytes and
/// one separator. Its menu text is its imageName.
class ImageMenuItem : public MenuItem {
  public:
    static constexpr std::int32_t kCommandID = 314;

    ImageMenuItem(std::string imageID, std::string imageName, std::int32_t opCode,
                  std::int32_t imageLength, Bytes imageData)
        : MenuItem(imageName, kCommandID), imageID_(std::move(imageID)),
          imageName_(std::move(imageName)), opCode_(opCode), imageLength_(imageLength),
          imageData_(std::move(imageData)) {}

    static std::shared_ptr<ImageMenuItem> menuItemFromParser(ResponseParser& parser);
    /// Reads a count and that many records (each always yields an item); ends early when the
    /// data runs out.
    static std::shared_ptr<MenuItemList> menuItemsFromParser(ResponseParser& parser);

    TableViewCell& getUITableViewCell(TableViewCell& cell) const override;
    const char* className() const override { return "ImageMenuItem"; }

    const std::string& imageID() const noexcept { return imageID_; }
    void setImageID(std::string id) { imageID_ = std::move(id); }
    const std::string& imageName() const noexcept { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }
    std::int32_t opCode() const noexcept { return opCode_; }
    void setOpCode(std::int32_t value) noexcept { opCode_ = value; }
    /// The length the server claimed; imageData may be shorter when the reply was cut short.
    std::int32_t imageLength() const noexcept { return imageLength_; }
    void setImageLength(std::int32_t value) noexcept { imageLength_ = value; }
    const Bytes& imageData() const noexcept { return imageData_; }
    void setImageData(Bytes data) { imageData_ = std::move(data); }

  private:
    std::string imageID_;
    std::string imageName_;
    std::int32_t opCode_ = 0;
    std::int32_t imageLength_ = 0;
    Bytes imageData_;
};
