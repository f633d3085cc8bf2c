// The command-list reader: a count and that many type-tagged records, nested client submenus
// included. Every command that comes out must render into a row and print.

#include "FuzzSupport.h"

#include "MenuItem.h"
#include "ReplyJson.h"
#include "ResponseParser.h"
#include "TableViewCell.h"

#include <string>

namespace {

/// Records what a command puts into its row.
class RowCell : public TableViewCell {
  public:
    const std::string& reuseIdentifier() const override { return identifier_; }
    void setText(const std::string& text) override { text_ = text; }
    std::string text() const override { return text_; }
    void setRowImageNamed(const std::string& name) override { image_ = name; }
    void setRowImageData(std::span<const std::uint8_t> encoded) override {
        // Touch every byte: the span must lie inside live memory.
        unsigned sum = 0;
        for (std::uint8_t b : encoded)
            sum += b;
        image_ = std::to_string(sum);
    }
    void clearRowImage() override { image_.clear(); }
    void setAccessoryImageNamed(const std::string& name) override { accessory_ = name; }
    void clearAccessory() override { accessory_.clear(); }

  private:
    std::string identifier_ = "fuzz";
    std::string text_;
    std::string image_;
    std::string accessory_;
};

void renderAll(const MenuItemList& items) {
    for (const auto& item : items) {
        FUZZ_CHECK(item != nullptr);
        RowCell cell;
        item->getUITableViewCell(cell);
        (void)item->diagnosticText();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::discardLog();
    ResponseParser parser{std::string(fuzz::asText(data, size))};
    std::shared_ptr<MenuItemList> items = MenuItem::menuItemsFromParser(parser);
    FUZZ_CHECK(items != nullptr);
    // A record holds at least its type field, so a list can never hold more commands than
    // the reply has bytes.
    FUZZ_CHECK(items->size() <= size + 1);
    renderAll(*items);
    (void)describeMenuItems(items.get());
    std::string json = ReplyJson::menuItems(items.get());
    FUZZ_CHECK(fuzz::isEscapedJsonText(json));
    // A single record read on its own must not fail either.
    ResponseParser single{std::string(fuzz::asText(data, size))};
    if (auto item = MenuItem::menuItemFromParser(single)) {
        RowCell cell;
        item->getUITableViewCell(cell);
    }
    return 0;
}
