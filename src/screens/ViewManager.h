#pragma once

#include <memory>

class MenuItem;
class UIViewController;
class WallpaperPreviewController;

/// Decides which screen shows a selected command.
namespace ViewManager {

/// A new screen for the command, created with its layout name and the command; nullptr when
/// the command has no screen (a search or a ticker, say).
std::shared_ptr<UIViewController>
resolveViewFromMenuItem(const std::shared_ptr<MenuItem>& menuItem);

/// The wallpaper preview of a picture entry: the personal-text one when the setting
/// "isZorbingApp" is a number other than 0, else the plain one. nullptr for an entry that is
/// no picture.
std::shared_ptr<WallpaperPreviewController>
getPreviewControllerForMenuItem(const std::shared_ptr<MenuItem>& menuItem);

} // namespace ViewManager
