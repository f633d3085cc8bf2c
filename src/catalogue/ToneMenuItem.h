#pragma once

#include "SimpleTextFilledMenuItem.h"

/// A tone of a category page (command 200). Read without a type tag: itemTypeID,
/// referenceString (the server reference used to fetch the tone), menuText.
class ToneMenuItem : public SimpleTextFilledMenuItem {
  public:
    static constexpr std::int32_t kCommandID = 200;

    ToneMenuItem(std::string menuText, std::int32_t itemTypeID, std::string referenceString)
        : SimpleTextFilledMenuItem(std::move(menuText), kCommandID), itemTypeID_(itemTypeID),
          referenceString_(std::move(referenceString)) {}

    static std::shared_ptr<ToneMenuItem> menuItemFromParser(ResponseParser& parser);
    /// The same record read into a value, for readers that store many of them together.
    static ToneMenuItem readFromParser(ResponseParser& parser);

    const char* className() const override { return "ToneMenuItem"; }

    std::int32_t itemTypeID() const noexcept { return itemTypeID_; }
    void setItemTypeID(std::int32_t value) noexcept { itemTypeID_ = value; }
    const std::string& referenceString() const noexcept { return referenceString_; }
    void setReferenceString(std::string text) { referenceString_ = std::move(text); }

  private:
    std::int32_t itemTypeID_ = 0;
    std::string referenceString_;
};
