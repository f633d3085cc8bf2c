/*
 * Builds a feedback command from a record body. Each value goes into its own local because C++
 * leaves the evaluation order of function arguments open, and the reads must follow the wire
 * order.
 */
#include "FeedbackMenuItem.h"

#include "ResponseParser.h"

std::shared_ptr<FeedbackMenuItem> FeedbackMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string menuText = parser.nextString();
    const std::int32_t serverSendbackId = parser.nextInteger();
    const std::int32_t textEditType = parser.nextInteger();
    const std::int32_t minTextLength = parser.nextInteger();
    const std::int32_t maxTextLength = parser.nextInteger();
    std::string promptText = parser.nextString();
    return std::make_shared<FeedbackMenuItem>(std::move(menuText), serverSendbackId, textEditType,
                                              minTextLength, maxTextLength, std::move(promptText));
}
