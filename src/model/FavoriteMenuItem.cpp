/*
 * Builds a favourites command from a record body, using locals so the text is read before the
 * number.
 */
#include "FavoriteMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<FavoriteMenuItem> FavoriteMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string menuText = parser.nextString();
    const std::int32_t serverSendbackId = parser.nextInteger();
    return std::make_shared<FavoriteMenuItem>(std::move(menuText), serverSendbackId);
}
