/*
 * Reads tone records in two ways that share one field order: as owned strings, or as views into
 * the parser's bytes for large blocks. The borrowing path goes through readRecord and the private
 * constructor, the owning path through readFromParser, which menuItemFromParser wraps in a shared
 * pointer.
 */
#include "ToneMenuItem.h"

#include "ResponseParser.h"

ToneMenuItem::Record ToneMenuItem::readRecord(ResponseParser& parser) {
    Record record{};
    record.itemTypeID = parser.nextInteger();
    record.referenceString = parser.nextText();
    record.menuText = parser.nextText();
    return record;
}

// Copies no text: both views must stay valid until the texts are first read.
ToneMenuItem::ToneMenuItem(const Record& record)
    : SimpleTextFilledMenuItem(BorrowedText{record.menuText}, kCommandID),
      itemTypeID_(record.itemTypeID), referenceString_(BorrowedText{record.referenceString}) {}

ToneMenuItem::ToneMenuItem(ResponseParser& parser, BorrowTexts) : ToneMenuItem(readRecord(parser)) {}

ToneMenuItem ToneMenuItem::readFromParser(ResponseParser& parser) {
    const std::int32_t itemTypeID = parser.nextInteger();
    std::string referenceString = parser.nextString();
    std::string menuText = parser.nextString();
    return ToneMenuItem(std::move(menuText), itemTypeID, std::move(referenceString));
}

std::shared_ptr<ToneMenuItem> ToneMenuItem::menuItemFromParser(ResponseParser& parser) {
    return std::make_shared<ToneMenuItem>(readFromParser(parser));
}
