/*
 * Builds an item from the parser's next two fields, the text first and then the integer.
 */
#include "MyQuillorasMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<MyQuillorasMenuItem>
MyQuillorasMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string menuText = parser.nextString();
    const std::int32_t serverSendbackId = parser.nextInteger();
    return std::make_shared<MyQuillorasMenuItem>(std::move(menuText), serverSendbackId);
}
