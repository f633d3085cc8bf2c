#include "ToneMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<ToneMenuItem> ToneMenuItem::menuItemFromParser(ResponseParser& parser) {
    const std::int32_t itemTypeID = parser.nextInteger();
    std::string referenceString = parser.nextString();
    std::string menuText = parser.nextString();
    return std::make_shared<ToneMenuItem>(std::move(menuText), itemTypeID,
                                          std::move(referenceString));
}
