#include "ListSource.h"

#include "ClientSubMenuItem.h"
#include "CommunicationManager.h"
#include "FavoriteListViewDelegate.h"
#include "FavoriteMenuItem.h"
#include "MenuItemList.h"
#include "MyQuillorasMenuItem.h"
#include "ServerSubMenuItem.h"
#include "SubMenuListViewDelegate.h"
#include "ToneMakerMenuItem.h"
#include "Utilities.h"

#include <QCoreApplication>

namespace {

/// Own items added on the client in this run (a tone made from a file).
std::uint64_t ownItemsAdded = 0;

// What an empty personal list holds and how something gets into it, instead of a black list.
constexpr const char* kNoFavourites = QT_TRANSLATE_NOOP(
    "ListSource", "You have no favourites yet. The tones you mark as favourites are listed here.");
constexpr const char* kNoFavouritesWithPictures = QT_TRANSLATE_NOOP(
    "ListSource",
    "You have no favourites yet. The tones and pictures you mark with the heart are listed here.");
constexpr const char* kNoOwnItems = QT_TRANSLATE_NOOP(
    "ListSource",
    "You have kept no tones yet. Record your voice over a tone with its microphone, then tap "
    "Save, and the tone is listed here.");

/// The server's More screen, by the tag of its submenu record.
constexpr const char* kMoreTag = "more";

std::shared_ptr<ToneMakerMenuItem> toneMakerRow() {
    return std::make_shared<ToneMakerMenuItem>(
        QCoreApplication::translate("ListSource", "Make a tone from a file").toStdString());
}

std::shared_ptr<MenuItemList> itemsOf(const SubMenuItemResponse& response) {
    return response.menuItems() ? response.menuItems() : std::make_shared<MenuItemList>();
}

/// The favourites (with the pictures among them, when the server keeps those) or the user's
/// own items, for the command of either (FavoriteMenuItem, MyQuillorasMenuItem). The command's
/// id is read at every load.
template <class Command> class FavoriteListSource final : public ListSource {
  public:
    FavoriteListSource(std::shared_ptr<Command> command, Wishlist wishlist)
        : command_(std::move(command)), wishlist_(wishlist) {}

    ListPage load(ListViewController& screen) override {
        const bool favourites = wishlist_ == Wishlist::Yes;
        editsSeen_ = CommunicationManager::favoriteEditCount();
        ownSeen_ = ownItemsAdded;
        const std::int32_t sendbackId = command_ ? command_->serverSendbackId() : 0;
        ListPage page;
        page.response = CommunicationManager::favoriteRequestWithRefId(
            Utilities::stringFromInt(sendbackId), wishlist_);
        page.items = itemsOf(*page.response);
        auto delegate = std::make_shared<FavoriteListViewDelegate>(page.items, &screen);
        // The pictures among the favourites come in a page of their own, after the tones.
        const bool pictures = favourites && CommunicationManager::favoritePicturesRequestId();
        if (pictures && !page.response->hasError()) {
            auto more = CommunicationManager::favoritePicturesRequestWithRefId(
                Utilities::stringFromInt(sendbackId));
            if (const auto& items = more->menuItems())
                page.items->append(*items);
            delegate->setRowHeight(more->rowHeight());
            if (more->hasError())
                page.response = std::move(more);
        }
        // Where the server takes tones cut from the user's files, the own items end with the row
        // that makes one.
        if (!favourites && !page.response->hasError() &&
            CommunicationManager::toneUploadRequestId()) {
            page.items->append(MenuItemList{toneMakerRow()});
        }
        page.delegate = std::move(delegate);
        page.emptyText =
            QCoreApplication::translate("ListSource", !favourites ? kNoOwnItems
                                                      : pictures  ? kNoFavouritesWithPictures
                                                                  : kNoFavourites)
                .toStdString();
        return page;
    }

    // A favourite added or taken out since the list came (on its panel, or on a screen opened
    // from it).
    bool isStale() const override {
        if (wishlist_ == Wishlist::No)
            return ownSeen_ != ownItemsAdded;
        return editsSeen_ != CommunicationManager::favoriteEditCount();
    }

  private:
    std::shared_ptr<Command> command_;
    Wishlist wishlist_;
    /// The favourite edits of the run when the list was fetched.
    std::uint64_t editsSeen_ = 0;
    std::uint64_t ownSeen_ = 0;
};

/// A server category, fetched a page at a time.
class CategoryListSource final : public ListSource {
  public:
    explicit CategoryListSource(std::shared_ptr<ServerSubMenuItem> category)
        : category_(std::move(category)) {}

    ListPage load(ListViewController& screen) override {
        ListPage page;
        page.response = CommunicationManager::subMenuRequest(category_->cartridgeID(), 0);
        page.items = itemsOf(*page.response);
        auto delegate = std::make_shared<SubMenuListViewDelegate>(page.items, &screen);
        delegate->setRowHeight(page.response->rowHeight());
        delegate->setMaxIndex(page.response->maxIndex());
        page.delegate = std::move(delegate);
        return page;
    }

    std::shared_ptr<MenuItemList> loadMore(std::int32_t startIndex) override {
        auto response = CommunicationManager::subMenuRequest(category_->cartridgeID(), startIndex);
        if (response->wasGivenUp())
            return nullptr;
        return itemsOf(*response);
    }

  private:
    std::shared_ptr<ServerSubMenuItem> category_;
};

} // namespace

std::unique_ptr<ListSource> ListSource::forMenuItem(const std::shared_ptr<MenuItem>& menuItem) {
    const std::int32_t command = menuItem ? menuItem->commandID() : 0;
    if (command == FavoriteMenuItem::getCommandID())
        return std::make_unique<FavoriteListSource<FavoriteMenuItem>>(
            std::dynamic_pointer_cast<FavoriteMenuItem>(menuItem), Wishlist::Yes);
    if (command == MyQuillorasMenuItem::getCommandID())
        return std::make_unique<FavoriteListSource<MyQuillorasMenuItem>>(
            std::dynamic_pointer_cast<MyQuillorasMenuItem>(menuItem), Wishlist::No);
    if (command == ServerSubMenuItem::getCommandID())
        if (auto category = std::dynamic_pointer_cast<ServerSubMenuItem>(menuItem))
            return std::make_unique<CategoryListSource>(std::move(category));
    return nullptr;
}

void ListSource::ownItemsChanged() {
    ++ownItemsAdded;
}

std::shared_ptr<MenuItemList> ListSource::loadMore(std::int32_t) {
    return std::make_shared<MenuItemList>();
}

std::shared_ptr<MenuItemList> ListSource::subMenuRows(const ClientSubMenuItem& subMenu) {
    if (subMenu.tag() != kMoreTag || !CommunicationManager::toneUploadRequestId())
        return subMenu.subMenu();
    // A list of its own: the submenu read from the reply stays as the server sent it.
    auto rows = std::make_shared<MenuItemList>();
    rows->append(*subMenu.subMenu());
    rows->append(MenuItemList{toneMakerRow()});
    return rows;
}
