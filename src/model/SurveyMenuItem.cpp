/*
 * Turns a record into a shared item, taking the text before the id as the body orders them.
 */
#include "SurveyMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<SurveyMenuItem> SurveyMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string menuText = parser.nextString();
    const std::int32_t serverSendbackId = parser.nextInteger();
    return std::make_shared<SurveyMenuItem>(std::move(menuText), serverSendbackId);
}
