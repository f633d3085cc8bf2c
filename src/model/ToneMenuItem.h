#pragma once

#include "SimpleTextFilledMenuItem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A tone of a category page (command 200). Read without a type tag: itemTypeID,
/// referenceString (the server reference used to fetch the tone), menuText.
// Final, so that a block of tones is destroyed without a virtual call each.
class ToneMenuItem final : public SimpleTextFilledMenuItem {
  public:
    static constexpr std::int32_t kCommandID = 200;

    ToneMenuItem(std::string menuText, std::int32_t itemTypeID, std::string referenceString)
        : SimpleTextFilledMenuItem(std::move(menuText), kCommandID), itemTypeID_(itemTypeID),
          referenceString_(std::move(referenceString)) {}

    static std::shared_ptr<ToneMenuItem> menuItemFromParser(ResponseParser& parser);
    /// The same record read into a value.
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

/// The tones of a category page, kept as records of where their fields lie in the reply's
/// bytes (which the block holds): a page of thousands of tones costs 16 bytes a tone, and a
/// tone becomes a ToneMenuItem only when a row or a caller asks for it.
class ToneBlock final : public MenuItemBlock {
  public:
    explicit ToneBlock(std::shared_ptr<const std::string> bytes);
    ~ToneBlock() override;

    /// Reads up to `count` tone records from the parser, whose bytes must be the block's. Stops
    /// early (and logs it) when the data runs out. The count is only a hint for the space kept.
    void readRecords(ResponseParser& parser, std::int32_t count);

    std::size_t size() const noexcept override { return records_.size(); }
    MenuItem* entry(std::size_t index) const override;
    std::int32_t commandID(std::size_t) const noexcept override { return ToneMenuItem::kCommandID; }
    std::size_t madeCount() const noexcept override {
        return madeCount_.load(std::memory_order_relaxed);
    }

  private:
    // The reference starts at `start`; the title follows its separator.
    struct Record {
        std::int32_t itemTypeID;
        std::uint32_t start;
        std::uint32_t referenceLength;
        std::uint32_t textLength;
    };
    using Slot = std::atomic<ToneMenuItem*>;

    std::shared_ptr<const std::string> bytes_;
    std::vector<Record> records_;
    // One slot per record, made with the first entry asked for.
    mutable std::atomic<Slot*> made_{nullptr};
    mutable std::atomic<std::size_t> madeCount_{0};
};
