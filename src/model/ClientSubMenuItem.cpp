/*
 * Builds a submenu item from a parser, taking the text first because the nested list follows it.
 */
#include "ClientSubMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<ClientSubMenuItem> ClientSubMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string menuText = parser.nextString();
    auto subMenu = MenuItem::menuItemsFromParser(parser);
    return std::make_shared<ClientSubMenuItem>(std::move(menuText), std::move(subMenu));
}
