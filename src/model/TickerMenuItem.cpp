/*
 * Reads a ticker row's text and entry count, then collects entries through TickerItem until the
 * count or the data runs out.
 */
#include "TickerMenuItem.h"

#include "ResponseParser.h"

#include "Log.h"

#include <algorithm>

std::shared_ptr<TickerMenuItem> TickerMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string menuText = parser.nextString();
    const std::int32_t count = parser.nextInteger();
    std::vector<TickerItem> items;
    // The count comes from the reply, so the reservation is capped: a count of 1000 with 10
    // remaining reserves 5 places.
    if (count > 0)
        items.reserve(static_cast<std::size_t>(std::min(count, parser.remaining() / 2)));
    for (std::int32_t i = 0; i < count; ++i) {
        if (parser.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d ticker entries", i, count);
            break;
        }
        if (parser.nextInteger() == TickerItem::getCommandID())
            items.push_back(TickerItem::menuItemFromParser(parser));
        else
            QLOG_ERROR("Invalid Ticker Item");
    }
    return std::make_shared<TickerMenuItem>(std::move(menuText), std::move(items));
}
