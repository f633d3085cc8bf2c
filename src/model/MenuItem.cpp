#include "MenuItem.h"

#include "ClientSubMenuItem.h"
#include "FavoriteMenuItem.h"
#include "FeedbackMenuItem.h"
#include "MyQuillorasMenuItem.h"
#include "ResponseParser.h"
#include "SearchMenuItem.h"
#include "ServerSubMenuItem.h"
#include "SurveyMenuItem.h"
#include "TextDisplayMenuItem.h"
#include "TickerMenuItem.h"

#include "Log.h"
#include "TableViewCell.h"

#include <algorithm>

namespace {

// Nesting depth of command lists being read on this thread; client submenus recurse.
thread_local int listDepth = 0;

struct DepthGuard {
    DepthGuard() { ++listDepth; }
    ~DepthGuard() { --listDepth; }
};

} // namespace

std::int32_t MenuItem::getCommandID() {
    QLOG_ERROR("Subclass must implement getCommandID");
    return 0;
}

std::shared_ptr<MenuItem> MenuItem::menuItemFromParser(ResponseParser& parser) {
    const std::int32_t type = parser.nextInteger();
    QLOG("MenuItem is type %d", type);
    // Every record carries this text between its type and its body; a submenu keeps it.
    const std::string_view tag = parser.nextText();
    switch (type) {
    case 1:
        return ServerSubMenuItem::menuItemFromParser(parser);
    case 2:
        return SearchMenuItem::menuItemFromParser(parser);
    case 4:
        return FavoriteMenuItem::menuItemFromParser(parser);
    case 5:
        return TextDisplayMenuItem::menuItemFromParser(parser);
    case 7:
        return SurveyMenuItem::menuItemFromParser(parser);
    case 8:
        return FeedbackMenuItem::menuItemFromParser(parser);
    case 13: {
        auto item = ClientSubMenuItem::menuItemFromParser(parser);
        if (item)
            item->setTag(std::string(tag));
        return item;
    }
    case 57:
        return TickerMenuItem::menuItemFromParser(parser);
    case 59:
        return MyQuillorasMenuItem::menuItemFromParser(parser);
    default:
        QLOG_ERROR("XXX WARNING - read unknown command type %d", type);
        return nullptr;
    }
}

std::shared_ptr<MenuItemList> MenuItem::menuItemsFromParser(ResponseParser& parser) {
    DepthGuard guard;
    const std::int32_t count = parser.nextInteger();
    QLOG("expecting %d commands", count);
    auto list = std::make_shared<MenuItemList>();
    if (listDepth > kMaxNesting) {
        // A reply nesting this deep is damaged or hostile; following it would only exhaust
        // the stack. Everything after this point reads empty.
        QLOG_ERROR("WARNING - command lists nested deeper than %d, ignoring the rest of the reply",
                   kMaxNesting);
        parser.abandon();
        return list;
    }
    // The count is only a hint: a record takes at least two bytes, so never reserve more
    // than the reply can hold.
    if (count > 0)
        list->reserve(static_cast<std::size_t>(std::min(count, parser.remaining() / 2)));
    for (std::int32_t i = 0; i < count; ++i) {
        if (parser.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d commands", i, count);
            break;
        }
        QLOG("reading command %d", i);
        if (auto item = menuItemFromParser(parser))
            list->push_back(std::move(item));
        else
            QLOG_ERROR("Warning - read nil command!");
    }
    QLOG("!READ ALL COMMANDS");
    return list;
}

TableViewCell& MenuItem::getUITableViewCell(TableViewCell& cell) const {
    cell.setText("Unsupported");
    cell.clearRowImage();
    cell.clearAccessory();
    return cell;
}

std::string MenuItem::diagnosticText() const {
    // Built by appending: GCC 12 at -O3 misreads a chain of operator+ here (-Wrestrict).
    std::string text = "<";
    text.append(className()).append(" ").append(std::to_string(commandID_));
    text.append(": ").append(menuText()).append(">");
    return text;
}

std::string describeMenuItems(const MenuItemList* items) {
    std::string text = "(";
    if (items) {
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i)
                text += ", ";
            const auto& item = (*items)[i];
            text += item ? item->diagnosticText() : "nil";
        }
    }
    return text + ")";
}
