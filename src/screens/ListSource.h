#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class BaseListViewDelegate;
class ClientSubMenuItem;
class ListViewController;
class MenuItem;
class MenuItemList;
class SubMenuItemResponse;

/// What a list screen shows when it has fetched its entries.
struct ListPage {
    /// The reply whose error, if any, the screen shows; the screen goes back when the user gave
    /// up waiting for it.
    std::unique_ptr<SubMenuItemResponse> response;
    /// The entries, shared with the delegate; never null.
    std::shared_ptr<MenuItemList> items;
    std::shared_ptr<BaseListViewDelegate> delegate;
    /// For a list that says why it is empty: what it says when it came empty without error.
    std::optional<std::string> emptyText;
};

/// Where a list screen's entries come from when they do not come with its command: chosen
/// once, for the command the screen shows, by forMenuItem. One kind per command that has a
/// server list (the favourites and own items, a server category).
class ListSource {
  public:
    virtual ~ListSource() = default;

    /// The source of the command's list; null for a command without one.
    static std::unique_ptr<ListSource> forMenuItem(const std::shared_ptr<MenuItem>& menuItem);

    /// Fetches the entries (synchronously) and makes the delegate that shows them on screen.
    virtual ListPage load(ListViewController& screen) = 0;
    /// The entries from startIndex on; empty for a list without pages, null when the user gave
    /// up waiting.
    virtual std::shared_ptr<MenuItemList> loadMore(std::int32_t startIndex);
    /// Whether the entries fetched last no longer show what the server keeps.
    virtual bool isStale() const { return false; }
    /// Tells the lists of the user's own items that one was added on the client.
    static void ownItemsChanged();
    /// The rows a submenu held on the client shows: its own, and on the server's More screen
    /// (the submenu it tags "more") the row that makes a tone, where the server takes them.
    static std::shared_ptr<MenuItemList> subMenuRows(const ClientSubMenuItem& subMenu);
};
