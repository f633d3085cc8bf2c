/*
 * Lets the user type a text for one menu item's picture and hands it to a preview screen. Loading
 * the view connects the field and the image view, appearing fills in the picture, and the Return
 * key pushes the preview with the text typed so far.
 */
#include "PersonalizeViewController.h"

#include "ImageMenuItem.h"
#include "ViewManager.h"
#include "WallpaperPreviewController.h"

#include "Log.h"
#include "UIImageView.h"
#include "UINavigationController.h"

PersonalizeViewController::PersonalizeViewController(std::string nibName,
                                                     std::shared_ptr<ImageMenuItem> menuItem)
    : UIViewController(std::move(nibName)), menuItem_(std::move(menuItem)) {}

PersonalizeViewController::~PersonalizeViewController() {
    // The field may outlive this screen for a moment (its view is deleted later).
    if (personalizeText_)
        personalizeText_->setDelegate(nullptr);
}

void PersonalizeViewController::viewDidLoad() {
    personalizeText_ = outlet<UITextField>("personalizeText");
    previewImage_ = outlet<UIImageView>("previewImage");
    if (personalizeText_)
        personalizeText_->setDelegate(this);
    if (previewImage_)
        previewImage_->setContentMode(UIViewContentMode::ScaleAspectFit);
}

void PersonalizeViewController::viewDidAppear(bool) {
    QLOG("Appeared");
    if (personalizeText_)
        personalizeText_->becomeFirstResponder();
    // Runs on each appearance, so returning from the preview builds the image from the item's
    // bytes again.
    if (previewImage_ && menuItem_)
        previewImage_->setImage(UIImage::imageWithData(menuItem_->imageData().span()));
}

bool PersonalizeViewController::textFieldShouldReturn(UITextField& textField) {
    auto preview = ViewManager::getPreviewControllerForMenuItem(menuItem_);
    // Without a preview for the item, or without a navigation controller, nothing is pushed, yet
    // the result is still true.
    if (preview) {
        preview->setRenderText(textField.textString());
        if (auto* nav = navigationController())
            nav->pushViewController(preview, true);
    }
    return true;
}
