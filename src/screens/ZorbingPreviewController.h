#pragma once

#include "WallpaperPreviewController.h"

#include <QCoreApplication>

/// The wallpaper preview whose sheet also offers to send the picture to a friend.
class ZorbingPreviewController : public WallpaperPreviewController {
    Q_DECLARE_TR_FUNCTIONS(ZorbingPreviewController)

  public:
    using WallpaperPreviewController::WallpaperPreviewController;

    static std::shared_ptr<ZorbingPreviewController>
    create(std::string nibName, std::shared_ptr<ImageMenuItem> menuItem) {
        return std::make_shared<ZorbingPreviewController>(std::move(nibName), std::move(menuItem));
    }

    void touchesBegan(const UITouch& touch) override;
};
