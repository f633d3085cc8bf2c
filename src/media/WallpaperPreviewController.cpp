#include "WallpaperPreviewController.h"

#include "CommunicationManager.h"
#include "ImageMenuItem.h"
#include "ImageResponse.h"
#include "QuillorasAppDelegate.h"
#include "UtilitiesUI.h"
#include "WallpaperPreviewActionSheet.h"

#include "Log.h"
#include "UIActionSheet.h"
#include "UIImageView.h"

WallpaperPreviewController::WallpaperPreviewController(std::string nibName,
                                                       std::shared_ptr<ImageMenuItem> menuItem)
    : UIViewController(std::move(nibName)), menuItem_(std::move(menuItem)) {
    if (menuItem_) {
        QLOG("Loading Image.. %s", menuItem_->imageName().c_str());
        QLOG("Loading Data.. <%zu bytes>", menuItem_->imageData().size());
    }
}

void WallpaperPreviewController::viewDidLoad() {
    wpImage_ = outlet<UIImageView>("wpImage");
}

void WallpaperPreviewController::viewDidAppear(bool) {
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    imageResponse_ = CommunicationManager::imageRequestWithImageId(
        menuItem_ ? menuItem_->imageID() : std::string(), ".png", renderText_, "0");
    // A refused download has no picture and leaves the view empty; the tap still offers the
    // sheet.
    UIImage picture;
    if (imageResponse_->file())
        picture = UIImage::imageWithData(imageResponse_->file()->span());
    if (wpImage_) {
        wpImage_->setContentMode(picture.size().height() <= kCentredMaxHeight
                                     ? UIViewContentMode::Center
                                     : UIViewContentMode::ScaleAspectFill);
        wpImage_->setImage(picture);
        wpImage_->setUserInteractionEnabled(true);
    }
    if (app)
        app->hideLoading();
}

void WallpaperPreviewController::touchesBegan(const UITouch& touch) {
    if (touch.tapCount > 2)
        return;
    QLOG("User Wants to Download");
    auto sheet = WallpaperPreviewActionSheet::getUIActionSheet(
        imageResponse_, menuItem_ ? menuItem_->imageID() : std::string(), renderText_);
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->showInView(view());
}
