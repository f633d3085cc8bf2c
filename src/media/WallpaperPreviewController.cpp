/*
 * Shows a downloaded picture and offers to save it on a tap. viewDidAppear() fetches it and
 * records in hasPicture_ whether it decoded; that flag decides whether the hint and the heart are
 * shown and whether a tap opens the sheet. The reply stays in imageResponse_ and is handed to the
 * sheet, which can then save it without a new download if its form fits. The render text is sent
 * with the request, so it has to be set before the screen appears.
 */
#include "WallpaperPreviewController.h"

#include "CommunicationManager.h"
#include "ImageMenuItem.h"
#include "ImageResponse.h"
#include "QuillorasAppDelegate.h"
#include "UtilitiesUI.h"
#include "WallpaperPreviewActionSheet.h"

#include "Log.h"
#include "UIButton.h"
#include "UIActionSheet.h"
#include "UIImageView.h"
#include "UINavigationController.h"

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
    // A child of the view, so Qt deletes the label with it and the QPointer then reads as null.
    tapHint_ = new QLabel("Tap the picture for options", view());
    tapHint_->setObjectName("tapHint");
    tapHint_->setAlignment(Qt::AlignCenter);
    tapHint_->setAttribute(Qt::WA_TransparentForMouseEvents); // the tap is the picture's
    tapHint_->hide();
    // The heart where the server keeps pictures among the favourites and shows them again.
    if (CommunicationManager::favoriteEditRequestId() &&
        CommunicationManager::favoritePicturesRequestId()) {
        favoriteButton_ = Utilities::makeFavoriteButton(view(), 276, 8, true);
        // Hidden until viewDidAppear() has a picture to go with it.
        favoriteButton_->hide();
        // The view is the connection's context object, so the connection ends when the view is
        // destroyed.
        QObject::connect(favoriteButton_, &QPushButton::clicked, view(),
                         [this] { favoriteButtonPressed(); });
    }
}

void WallpaperPreviewController::favoriteButtonPressed() {
    if (!favoriteButton_ || !menuItem_)
        return;
    // The request asks for the opposite of what the heart shows: a set heart sends "0", an unset
    // one "1".
    const bool add = !Utilities::favoriteState(*favoriteButton_);
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    auto reply = CommunicationManager::favoriteEditRequestWithImageId(
        menuItem_->imageID(), std::string(add ? "1" : "0"),
        CommunicationManager::FavoriteKind::Picture);
    if (app)
        app->hideLoading();
    // On an error the heart keeps its old state, and no delegate is passed, so this alert does not
    // close the screen.
    if (reply->hasError()) {
        Utilities::dispachErrorWithResponse(*reply);
        return;
    }
    // Takes the state from the reply and not from the request, so the heart shows what the server
    // reports.
    Utilities::showFavoriteState(*favoriteButton_, reply->isFavorite());
}

void WallpaperPreviewController::dismissTapHint() {
    // Never reset, so the hint does not return at later appearances.
    tapped_ = true;
    if (tapHint_)
        tapHint_->hide();
}

void WallpaperPreviewController::viewDidAppear(bool) {
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    imageResponse_ = CommunicationManager::imageRequestWithImageId(
        menuItem_ ? menuItem_->imageID() : std::string(), ".png", renderText_, "0");
    UIImage picture;
    if (!imageResponse_->hasError() && imageResponse_->file())
        picture = UIImage::imageWithData(imageResponse_->file()->span());
    // An error, absent data and undecodable bytes all leave the picture null and end up as false
    // here.
    hasPicture_ = !picture.isNull();
    if (wpImage_) {
        // A height of 420 is still centred; 421 is scaled to fit.
        wpImage_->setContentMode(picture.size().height() <= kCentredMaxHeight
                                     ? UIViewContentMode::Center
                                     : UIViewContentMode::ScaleAspectFit);
        wpImage_->setImage(picture);
        wpImage_->setUserInteractionEnabled(hasPicture_);
    }
    if (tapHint_ && !tapped_ && hasPicture_) {
        // Sized first, because the centring uses the label's width: in a view 320 wide, a label of
        // 180 lands at x = 70.
        tapHint_->adjustSize();
        tapHint_->move((view()->width() - tapHint_->width()) / 2,
                       view()->height() - tapHint_->height() - 14);
        tapHint_->show();
        tapHint_->raise();
    }
    if (favoriteButton_ && menuItem_ && hasPicture_) {
        Utilities::showFavoriteState(
            *favoriteButton_, CommunicationManager::isKnownFavorite(
                                  menuItem_->imageID(), CommunicationManager::FavoriteKind::Picture));
        favoriteButton_->move(view()->width() - favoriteButton_->width() - 8, 8);
        favoriteButton_->show();
        favoriteButton_->raise();
    }
    // The loading display is taken down before an alert can come up.
    if (app)
        app->hideLoading();
    // No picture: the server's reason (or the transport's) in the usual alert.
    if (imageResponse_->hasError()) {
        Utilities::dispachErrorWithResponse(*imageResponse_, weakAlertDelegate());
    } else if (!hasPicture_) {
        QLOG("picture %s does not decode", menuItem_ ? menuItem_->imageID().c_str() : "");
        Utilities::showPopupWithOkButtonWithText(kUnreadablePictureText, weakAlertDelegate());
    }
}

void WallpaperPreviewController::alertViewDidDismissWithButtonIndex(UIAlertView&, int) {
    if (auto* nav = navigationController(); nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(true);
}

// Needs an object owned by a shared_ptr, as create() makes it; the alert does not keep the screen
// alive.
std::weak_ptr<UIAlertViewDelegate> WallpaperPreviewController::weakAlertDelegate() {
    return std::weak_ptr<UIAlertViewDelegate>(
        std::static_pointer_cast<WallpaperPreviewController>(shared_from_this()));
}

void WallpaperPreviewController::touchesBegan(const UITouch& touch) {
    // Comes before the tests, so even a tap that opens no sheet removes the hint.
    dismissTapHint();
    if (touch.tapCount > 2 || !hasPicture_)
        return;
    QLOG("User Wants to Download");
    // The sheet's delegate shares ownership of this reply, so it keeps its picture even if a later
    // appearance replaces imageResponse_.
    auto sheet = WallpaperPreviewActionSheet::getUIActionSheet(
        imageResponse_, menuItem_ ? menuItem_->imageID() : std::string(), renderText_);
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->showInView(view());
}
