/*
 * Builds one ticker entry from three consecutive reads; the locals fix their order, which argument
 * evaluation would not.
 */
#include "TickerItem.h"

#include "ResponseParser.h"

TickerItem TickerItem::menuItemFromParser(ResponseParser& parser) {
    std::string refId = parser.nextString();
    std::string name = parser.nextString();
    std::optional<Bytes> data = parser.nextData();
    return TickerItem(std::move(refId), Image::imageNamed(std::move(name), std::move(data)));
}
