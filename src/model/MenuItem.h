#pragma once

#include "MenuItemList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MenuItem;
class ResponseParser;
class TableViewCell;

/// Root of the menu commands: everything the user can select in the catalogue. The server
/// describes commands in type-tagged records; menuItemFromParser dispatches on the type.
class MenuItem {
  public:
    MenuItem() = default;
    MenuItem(std::string menuText, std::int32_t commandID)
        : menuText_(std::move(menuText)), commandID_(commandID) {}
    virtual ~MenuItem() = default;
    // Spelled out: the virtual destructor would otherwise turn every move into a copy.
    MenuItem(const MenuItem&) = default;
    MenuItem(MenuItem&&) = default;
    MenuItem& operator=(const MenuItem&) = default;
    MenuItem& operator=(MenuItem&&) = default;

    /// The class's command identifier; the root has none (logs and returns 0).
    static std::int32_t getCommandID();

    /// Reads one type-tagged record: the type, one ignored text, then the body of the class
    /// the type names. An unknown type yields nullptr and consumes only the type and the text.
    static std::shared_ptr<MenuItem> menuItemFromParser(ResponseParser& parser);
    /// Reads a count and that many records; records that yield nothing are left out. The list
    /// ends early when the data runs out; nested lists deeper than kMaxNesting end the reply.
    static std::shared_ptr<MenuItemList> menuItemsFromParser(ResponseParser& parser);

    /// Deepest nesting of client submenus a reply may carry.
    static constexpr int kMaxNesting = 64;

    /// Fills a list row for this command and returns the same cell.
    virtual TableViewCell& getUITableViewCell(TableViewCell& cell) const;

    virtual const char* className() const { return "MenuItem"; }
    /// "<Class commandID: menuText>", for diagnostics.
    virtual std::string diagnosticText() const;

    const std::string& menuText() const noexcept { return menuText_; }
    void setMenuText(std::string text) { menuText_ = std::move(text); }
    std::int32_t commandID() const noexcept { return commandID_; }
    void setCommandID(std::int32_t id) noexcept { commandID_ = id; }

  private:
    std::string menuText_;
    std::int32_t commandID_ = 0;
};

/// Diagnostic text of a whole list: "(item, item, ...)".
std::string describeMenuItems(const MenuItemList* items);
