/*
 * Opens the sheet with the additional share button on a tap, and leaves download, display and hint
 * to the base class.
 */
#include "ZorbingPreviewController.h"

#include "ImageMenuItem.h"
#include "ZorbingPreviewActionSheet.h"

#include "Log.h"
#include "UIActionSheet.h"
#include "UINavigationController.h"

void ZorbingPreviewController::touchesBegan(const UITouch& touch) {
    dismissTapHint();
    if (touch.tapCount > 2 || !hasPicture_)
        return;
    QLOG("User Wants to Download");
    // Differs from the base class's handler in this sheet, which also needs the navigation stack
    // to open the share screen.
    auto sheet = ZorbingPreviewActionSheet::getUIActionSheet(
        imageResponse_, menuItem_ ? menuItem_->imageID() : std::string(), renderText_,
        navigationController());
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->showInView(view());
}
