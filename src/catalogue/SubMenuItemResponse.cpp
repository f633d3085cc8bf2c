#include "SubMenuItemResponse.h"

#include "ImageMenuItem.h"
#include "ToneMenuItem.h"

#include "Log.h"

#include <algorithm>
#include <vector>

void SubMenuItemResponse::parseCustom() {
    menuType_ = parser().nextInteger();
    switch (menuType_) {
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
        QLOG("WARNING - unknown menu type %d", menuType_);
        break;
    }
}

void SubMenuItemResponse::parseMenuType1() {
    ResponseParser& p = parser();
    menuItems_ = MenuItem::menuItemsFromParser(p);
    title_ = p.nextString();
    somthing3_ = p.nextInteger();
}

void SubMenuItemResponse::parseMenuType2() {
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
    menuItems_ = ImageMenuItem::menuItemsFromParser(p);
}

void SubMenuItemResponse::parseMenuType3() {
    ResponseParser& p = parser();
    cartridgeId_ = p.nextInteger();
    title_ = p.nextString();
    for (int i = 0; i < 4; ++i)
        p.nextInteger();
    const std::int32_t count = p.nextInteger();
    // Tone pages run to thousands of entries: the tones are read into one block that every
    // entry's pointer shares, one allocation instead of one per tone. The count is only a
    // hint; a tone record takes at least three bytes.
    std::vector<ToneMenuItem> tones;
    if (count > 0)
        tones.reserve(static_cast<std::size_t>(std::min(count, p.remaining() / 3)));
    for (std::int32_t i = 0; i < count; ++i) {
        if (p.atEnd()) {
            QLOG("WARNING - reply ended after %d of %d tones", i, count);
            break;
        }
        tones.push_back(ToneMenuItem::readFromParser(p));
    }
    auto block = std::make_shared<std::vector<ToneMenuItem>>(std::move(tones));
    auto list = std::make_shared<MenuItemList>();
    list->reserve(block->size());
    for (ToneMenuItem& tone : *block)
        list->push_back(std::shared_ptr<MenuItem>(block, &tone));
    menuItems_ = std::move(list);
}
