#include "SubMenuItemResponse.h"

#include "ImageMenuItem.h"
#include "ToneMenuItem.h"

#include "Log.h"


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
    // Tone pages run to thousands of entries, of which a screen shows a few: the page keeps
    // records of its tones in a block that also holds the reply's bytes, and a tone becomes an
    // entry when a row or a caller asks for it.
    auto block = std::make_shared<ToneBlock>(p.data());
    block->readRecords(p, count);
    menuItems_ = std::make_shared<MenuItemList>(std::move(block));
}
