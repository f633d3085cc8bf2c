#pragma once

#include "SimpleTextFilledMenuItem.h"

/// A tone of a category page (command 200). Read without a type tag: itemTypeID,
/// referenceString (the server reference used to fetch the tone), menuText.
// Final, so that a page's block of thousands of tones is destroyed without a virtual call each.
class ToneMenuItem final : public SimpleTextFilledMenuItem {
  public:
    static constexpr std::int32_t kCommandID = 200;

    ToneMenuItem(std::string menuText, std::int32_t itemTypeID, std::string referenceString)
        : SimpleTextFilledMenuItem(std::move(menuText), kCommandID), itemTypeID_(itemTypeID),
          referenceString_(std::move(referenceString)) {}

    /// Selects the constructor that reads a record and leaves its texts as views into the
    /// parser's bytes (LazyText).
    struct BorrowTexts {
        explicit BorrowTexts() = default;
    };
    /// Reads one record, its texts left in the reply until first read. Only for a reader that
    /// keeps the parser's bytes alive for as long as the item (a category page's tone block).
    ToneMenuItem(ResponseParser& parser, BorrowTexts);

    static std::shared_ptr<ToneMenuItem> menuItemFromParser(ResponseParser& parser);
    /// The same record read into a value, for readers that store many of them together.
    static ToneMenuItem readFromParser(ResponseParser& parser);

    const char* className() const override { return "ToneMenuItem"; }

    std::int32_t itemTypeID() const noexcept { return itemTypeID_; }
    void setItemTypeID(std::int32_t value) noexcept { itemTypeID_ = value; }
    const std::string& referenceString() const { return referenceString_.str(); }
    void setReferenceString(std::string text) { referenceString_.assign(std::move(text)); }

  private:
    struct Record {
        std::int32_t itemTypeID;
        std::string_view referenceString;
        std::string_view menuText;
    };
    static Record readRecord(ResponseParser& parser);
    explicit ToneMenuItem(const Record& record);

    std::int32_t itemTypeID_ = 0;
    LazyText referenceString_;
};
