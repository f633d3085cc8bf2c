#pragma once

#include "WallpaperPreviewActionSheet.h"

#include "UINavigationController.h"

#include <QCoreApplication>
#include <QPointer>

/// Answers the sheet of the Zorbing preview: "Zorb a Friend" opens the share screen for the
/// picture on the preview's navigation stack; "Save as Wallpaper" as on the plain preview.
class ZorbingPreviewActionSheet : public WallpaperPreviewActionSheet {
    Q_DECLARE_TR_FUNCTIONS(ZorbingPreviewActionSheet)

  public:
    ZorbingPreviewActionSheet(std::shared_ptr<ImageResponse> imageResponse, std::string imageId,
                              std::string renderText, UINavigationController* parentNavController);

    /// A new sheet with "Zorb a Friend", "Save as Wallpaper" and "Cancel".
    static UIActionSheet* getUIActionSheet(std::shared_ptr<ImageResponse> imageResponse,
                                           std::string imageId, std::string renderText,
                                           UINavigationController* parentNavController);

    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, int buttonIndex) override;

    /// The preview's stack; nullptr once it has gone.
    UINavigationController* parentNavController() const { return parentNavController_; }

  private:
    // Not owned: the stack owns the preview, which shows this sheet.
    UINavigationController* parentNavController_;
};
