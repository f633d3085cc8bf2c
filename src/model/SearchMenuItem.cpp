#include "SearchMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<SearchMenuItem> SearchMenuItem::menuItemFromParser(ResponseParser& parser) {
    parser.nextText(); // a text of its own before the menu text, not used
    std::string menuText = parser.nextString();
    const std::int32_t serverSendbackId = parser.nextInteger();
    return std::make_shared<SearchMenuItem>(std::move(menuText), serverSendbackId);
}
