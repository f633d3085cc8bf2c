/*
 * Reads pictures from a reply and shows one in a list row. The list reader takes a count and calls
 * the record reader for each picture; these records carry no type tag, so they bypass the dispatch
 * in MenuItem.
 */
#include "ImageMenuItem.h"

#include "ResponseParser.h"

#include "Log.h"
#include "TableViewCell.h"

#include <algorithm>

std::shared_ptr<ImageMenuItem> ImageMenuItem::menuItemFromParser(ResponseParser& parser) {
    std::string imageID = parser.nextString();
    std::string imageName = parser.nextString();
    const std::int32_t opCode = parser.nextInteger();
    const std::int32_t imageLength = parser.nextInteger();
    Bytes imageData = parser.nextBytes(imageLength);
    return std::make_shared<ImageMenuItem>(std::move(imageID), std::move(imageName), opCode,
                                           imageLength, std::move(imageData));
}

std::shared_ptr<MenuItemList> ImageMenuItem::menuItemsFromParser(ResponseParser& parser) {
    const std::int32_t count = parser.nextInteger();
    auto list = std::make_shared<MenuItemList>();
    // A record takes at least five bytes (four separators and the one after the picture).
    if (count > 0)
        list->reserve(static_cast<std::size_t>(std::min(count, parser.remaining() / 5)));
    // With a count of 1000 and 50 bytes left, only 10 places are reserved, yet the loop runs until
    // the data ends. A count of zero or less gives an empty list, not null.
    for (std::int32_t i = 0; i < count; ++i) {
        if (parser.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d pictures", i, count);
            break;
        }
        list->push_back(menuItemFromParser(parser));
    }
    QLOG("!READ ALL COMMANDS");
    return list;
}

TableViewCell& ImageMenuItem::getUITableViewCell(TableViewCell& cell) const {
    cell.setText(menuText());
    // Clearing matters when the cell passed in still holds another row's picture.
    if (imageData_.empty())
        cell.clearRowImage();
    else
        cell.setRowImageData(imageData_.span());
    cell.setAccessoryImageNamed("arrow.png");
    return cell;
}
