#include "SearchResponse.h"

#include "ImageMenuItem.h"
#include "ResponseParser.h"
#include "ToneMenuItem.h"

#include "Log.h"

#include <algorithm>

void SearchResponse::parseCustom() {
    const std::int32_t type = parser().nextInteger();
    setMenuType(type);
    if (type == kMixedMenuType)
        parseMixedPage();
    else
        parseLayout(type);
}

void SearchResponse::parseMixedPage() {
    parsePageHeader();
    ResponseParser& p = parser();
    const std::int32_t count = p.nextInteger();
    auto list = std::make_shared<MenuItemList>();
    // An entry takes at least five bytes (its tag and a tone's three fields, separated).
    if (count > 0)
        list->reserve(static_cast<std::size_t>(std::min(count, p.remaining() / 5 + 1)));
    for (std::int32_t i = 0; i < count; ++i) {
        if (p.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d results", i, count);
            break;
        }
        const std::int32_t tag = p.nextInteger();
        if (tag == ToneMenuItem::kCommandID) {
            list->push_back(ToneMenuItem::menuItemFromParser(p));
        } else if (tag == ImageMenuItem::kCommandID) {
            list->push_back(ImageMenuItem::menuItemFromParser(p));
        } else {
            // Nothing tells how long an unknown entry is: the rest cannot be read.
            QLOG_ERROR("WARNING - result %d has unknown kind %d; %d results read", i, tag, i);
            break;
        }
    }
    setMenuItems(std::move(list));
}
