#include "ToneMenuItem.h"

#include "ResponseParser.h"

ToneMenuItem ToneMenuItem::readFromParser(ResponseParser& parser) {
    const std::int32_t itemTypeID = parser.nextInteger();
    std::string referenceString = parser.nextString();
    std::string menuText = parser.nextString();
    return ToneMenuItem(std::move(menuText), itemTypeID, std::move(referenceString));
}

std::shared_ptr<ToneMenuItem> ToneMenuItem::menuItemFromParser(ResponseParser& parser) {
    return std::make_shared<ToneMenuItem>(readFromParser(parser));
}
