/*
 * Builds an item from two consecutive strings of the parser, moving both into it to avoid copies.
 */
#include "TextDisplayMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<TextDisplayMenuItem>
TextDisplayMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string menuText = parser.nextString();
    std::string textToDisplay = parser.nextString();
    return std::make_shared<TextDisplayMenuItem>(std::move(menuText), std::move(textToDisplay));
}
