#include "ViewManager.h"

#include "CommunicationManager.h"
#include "FeedbackMenuItem.h"
#include "FeedbackViewController.h"
#include "ImageMenuItem.h"
#include "ListViewController.h"
#include "MenuItem.h"
#include "PersonalizeViewController.h"
#include "Properties.h"
#include "RecordViewController.h"
#include "SearchMenuItem.h"
#include "SearchViewController.h"
#include "SurveyMenuItem.h"
#include "SurveyViewController.h"
#include "TextDisplayItemController.h"
#include "TextDisplayMenuItem.h"
#include "ToneMenuItem.h"
#include "WallpaperPreviewController.h"
#include "ZorbingPreviewController.h"

#include <cstdlib>

namespace ViewManager {

namespace {

template <class Item> std::shared_ptr<Item> as(const std::shared_ptr<MenuItem>& item) {
    return std::dynamic_pointer_cast<Item>(item);
}

} // namespace

std::shared_ptr<UIViewController>
resolveViewFromMenuItem(const std::shared_ptr<MenuItem>& menuItem) {
    if (!menuItem)
        return nullptr;
    // One case per command id that has a screen; every other command (57 ticker, unknown ids)
    // opens nothing. A command whose object is not of the class its id names opens nothing
    // either.
    switch (menuItem->commandID()) {
    case 2: // SearchMenuItem: the search screen, where the server said it searches; else none
        if (auto item = as<SearchMenuItem>(menuItem);
            item && CommunicationManager::searchRequestId())
            return SearchViewController::create("SearchView", item);
        return nullptr;
    case 1:  // ServerSubMenuItem: a server category
    case 4:  // FavoriteMenuItem: the favourites
    case 13: // ClientSubMenuItem: a submenu held on the client
    case 59: // MyQuillorasMenuItem: the user's own items
        return ListViewController::create("ListView", menuItem);
    case 5: // TextDisplayMenuItem: a text page
        if (auto item = as<TextDisplayMenuItem>(menuItem))
            return TextDisplayItemController::create("TextDisplayItemView", item);
        return nullptr;
    case 7: // SurveyMenuItem
        if (auto item = as<SurveyMenuItem>(menuItem))
            return SurveyViewController::create("SurveyView", item);
        return nullptr;
    case 8: // FeedbackMenuItem
        if (auto item = as<FeedbackMenuItem>(menuItem))
            return FeedbackViewController::create("FeedbackView", item);
        return nullptr;
    case ToneMenuItem::kCommandID: // a tone opened as a screen: record a voice tone over it
        if (auto item = as<ToneMenuItem>(menuItem))
            return RecordViewController::create("RecordView", item);
        return nullptr;
    case ImageMenuItem::kCommandID: // a picture: personalise it (opCode 1) or preview it
        if (auto item = as<ImageMenuItem>(menuItem)) {
            if (item->opCode() == 1)
                return PersonalizeViewController::create("PersonalizeView", item);
            return getPreviewControllerForMenuItem(item);
        }
        return nullptr;
    default:
        return nullptr;
    }
}

std::shared_ptr<WallpaperPreviewController>
getPreviewControllerForMenuItem(const std::shared_ptr<MenuItem>& menuItem) {
    auto item = as<ImageMenuItem>(menuItem);
    if (!item)
        return nullptr;
    const std::string zorbing =
        Properties::sharedInstance().propertyForKey("isZorbingApp").value_or("0");
    // A missing or non-numeric value counts as 0.
    if (std::atoi(zorbing.c_str()) == 0)
        return WallpaperPreviewController::create("WallpaperPreviewView", item);
    return ZorbingPreviewController::create("WallpaperPreviewView", item);
}

} // namespace ViewManager
