#pragma once

#include "WallpaperPreviewActionSheet.h"

class UINavigationController;

/// Answers the sheet of the Zorbing preview: "Zorb a Friend" opens the share screen for the
/// picture on the preview's navigation stack; "Save as Wallpaper" as on the plain preview.
class ZorbingPreviewActionSheet : public WallpaperPreviewActionSheet {
  public:
    ZorbingPreviewActionSheet(std::shared_ptr<ImageResponse> imageResponse, std::string imageId,
                              std::string renderText,
                              std::weak_ptr<UINavigationController> parentNavController);

    /// A new sheet with "Zorb a Friend", "Save as Wallpaper" and "Cancel".
    static UIActionSheet*
    getUIActionSheet(std::shared_ptr<ImageResponse> imageResponse, std::string imageId,
                     std::string renderText,
                     std::weak_ptr<UINavigationController> parentNavController);

    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, int buttonIndex) override;

    std::shared_ptr<UINavigationController> parentNavController() const {
        return parentNavController_.lock();
    }

  private:
    // Not owned: the stack owns the preview, which shows this sheet.
    std::weak_ptr<UINavigationController> parentNavController_;
};
