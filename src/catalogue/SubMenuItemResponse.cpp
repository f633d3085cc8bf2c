#include "SubMenuItemResponse.h"

#include "ImageMenuItem.h"
#include "ToneMenuItem.h"

#include "Log.h"

#include <algorithm>
#include <vector>

void SubMenuItemResponse::parseCustom() {
    menuType_ = parser().nextInteger();
    parseLayout(menuType_);
}

void SubMenuItemResponse::parseLayout(std::int32_t type) {
    switch (type) {
    case 1:
        parseMenuType1();
        break;
    case 2:
        parseMenuType2();
        break;
    case 3:
        parseMenuType3();
        break;
    default:
        QLOG_ERROR("WARNING - unknown menu type %d", type);
        break;
    }
}

void SubMenuItemResponse::parseMenuType1() {
    ResponseParser& p = parser();
    menuItems_ = MenuItem::menuItemsFromParser(p);
    title_ = p.nextString();
    somthing3_ = p.nextInteger();
}

void SubMenuItemResponse::parsePageHeader() {
    ResponseParser& p = parser();
    p.nextInteger();
    p.nextString();
    const std::int32_t currIndex = p.nextInteger();
    const std::int32_t maxIndex = p.nextInteger();
    for (int i = 0; i < 7; ++i)
        p.nextInteger();
    const std::int32_t rowHeight = p.nextInteger();
    maxIndex_ = maxIndex;
    currIndex_ = currIndex;
    rowHeight_ = static_cast<float>(rowHeight);
}

void SubMenuItemResponse::parseMenuType2() {
    parsePageHeader();
    menuItems_ = ImageMenuItem::menuItemsFromParser(parser());
}

void SubMenuItemResponse::parseMenuType3() {
    ResponseParser& p = parser();
    cartridgeId_ = p.nextInteger();
    title_ = p.nextString();
    for (int i = 0; i < 4; ++i)
        p.nextInteger();
    const std::int32_t count = p.nextInteger();
    // Tone pages run to thousands of entries: the tones live in one block that also holds the
    // reply's bytes, so every entry's pointer shares one allocation and the tones' texts stay
    // views into the reply until a row shows them. The count is only a hint; a tone record
    // takes at least three bytes (the last one may run into the end of the data).
    struct ToneBlock {
        std::shared_ptr<const std::string> bytes;
        std::vector<ToneMenuItem> tones;
    };
    auto block = std::make_shared<ToneBlock>();
    block->bytes = p.data();
    if (count > 0)
        block->tones.reserve(static_cast<std::size_t>(std::min(count, p.remaining() / 3 + 1)));
    for (std::int32_t i = 0; i < count; ++i) {
        if (p.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d tones", i, count);
            break;
        }
        block->tones.emplace_back(p, ToneMenuItem::BorrowTexts{});
    }
    auto list = std::make_shared<MenuItemList>();
    list->reserve(block->tones.size());
    for (ToneMenuItem& tone : block->tones)
        list->push_back(std::shared_ptr<MenuItem>(block, &tone));
    menuItems_ = std::move(list);
}
