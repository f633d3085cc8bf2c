/*
 * Adds sending the picture to a friend to the save sheet. The delegate takes the same data as its
 * base class plus the navigation stack, on which the first button opens the share screen, while
 * the second button runs the inherited save.
 */
#include "ZorbingPreviewActionSheet.h"

#include "ImageResponse.h"
#include "ShareViewController.h"

#include "Log.h"
#include "UINavigationController.h"

ZorbingPreviewActionSheet::ZorbingPreviewActionSheet(std::shared_ptr<ImageResponse> imageResponse,
                                                     std::string imageId, std::string renderText,
                                                     UINavigationController* parentNavController)
    : WallpaperPreviewActionSheet(std::move(imageResponse), std::move(imageId),
                                  std::move(renderText)),
      parentNavController_(parentNavController) {}

UIActionSheet*
ZorbingPreviewActionSheet::getUIActionSheet(std::shared_ptr<ImageResponse> imageResponse,
                                            std::string imageId, std::string renderText,
                                            UINavigationController* parentNavController) {
    // The order of these titles sets the indexes the click handler tests: 0 shares and 1 saves.
    // Here saving is 1, not 0 as on the plain sheet, so the two handlers are not interchangeable.
    auto sheet = UIActionSheet::create(
        "", tr("Cancel").toStdString(), {},
        {tr("Zorb a Friend").toStdString(), tr("Save as Wallpaper").toStdString()});
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->setDelegate(std::make_unique<ZorbingPreviewActionSheet>(
        std::move(imageResponse), std::move(imageId), std::move(renderText), parentNavController));
    return sheet;
}

void ZorbingPreviewActionSheet::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    QLOG("clicked %d", buttonIndex);
    if (buttonIndex == 0) {
        auto share = ShareViewController::create("ShareView");
        // The share screen receives the picture's id through its tone id, and the personal text
        // with it; the downloaded response is not passed on.
        share->setToneId(imageId_);
        share->setRenderText(renderText_);
        if (UINavigationController* nav = parentNavController_)
            nav->pushViewController(share, true);
    } else if (buttonIndex == 1) {
        saveAsWallpaper();
    }
}
