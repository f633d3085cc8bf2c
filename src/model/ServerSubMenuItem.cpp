/*
 * Builds an item from its record, reading each field in its own statement to fix the order.
 */
#include "ServerSubMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<ServerSubMenuItem> ServerSubMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string menuText = parser.nextString();
    const std::int32_t cartridgeID = parser.nextInteger();
    return std::make_shared<ServerSubMenuItem>(std::move(menuText), cartridgeID);
}
