/*
 * Downloads a picture whenever the screen appears, shows it, and lets a tap open the save sheet.
 * Loading the view creates the hint and, where supported, the heart, both hidden. Each appearance
 * then fetches the picture and decides the scaling, the hint, the heart and the alert from the
 * result. The flag hasPicture_ carries that result on to the touch handler, and tapped_ keeps the
 * hint away once the user has touched the picture.
 */
#include "WallpaperPreviewController.h"

#include "CommunicationManager.h"
#include "ImageMenuItem.h"
#include "ImageResponse.h"
#include "QuillorasAppDelegate.h"
#include "UtilitiesUI.h"
#include "WallpaperPreviewActionSheet.h"

#include "Log.h"
#include "UIActionSheet.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UINavigationController.h"
#include "UIView.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

WallpaperPreviewController::WallpaperPreviewController(std::string nibName,
                                                       std::shared_ptr<ImageMenuItem> menuItem)
    : UIViewController(std::move(nibName)), menuItem_(std::move(menuItem)) {
    // A null entry is accepted here; the later methods check for it as well and use an empty
    // picture id in its place.
    if (menuItem_) {
        QLOG("Loading Image.. %s", menuItem_->imageName().c_str());
        QLOG("Loading Data.. <%zu bytes>", menuItem_->imageData().size());
    }
}

void WallpaperPreviewController::viewDidLoad() {
    wpImage_ = outlet<UIImageView>("wpImage");
    tapHint_ = new QLabel(tr("Tap the picture for options"), view());
    tapHint_->setObjectName("tapHint");
    tapHint_->setAlignment(Qt::AlignCenter);
    tapHint_->setAttribute(Qt::WA_TransparentForMouseEvents); // the tap is the picture's
    tapHint_->hide();
    // The heart where the server keeps pictures among the favourites and shows them again.
    if (CommunicationManager::favoriteEditRequestId() &&
        CommunicationManager::favoritePicturesRequestId()) {
        favoriteButton_ = Utilities::makeFavoriteButton(view(), 276, 8, true);
        favoriteButton_->hide();
        // The view is the connection's context object, so Qt drops the connection when the view is
        // destroyed.
        QObject::connect(favoriteButton_, &QPushButton::clicked, view(),
                         [this] { favoriteButtonPressed(); });
    }
}

// Asks the server for the opposite of what the heart shows now, then shows what the reply says
// rather than what was asked for. If the request fails, the heart keeps its old state, so it does
// not claim a change that was not made.
void WallpaperPreviewController::favoriteButtonPressed() {
    if (!favoriteButton_ || !menuItem_)
        return;
    const bool add = !Utilities::favoriteState(*favoriteButton_);
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    auto reply = CommunicationManager::favoriteEditRequestWithImageId(
        menuItem_->imageID(), add ? FavoriteEdit::Add : FavoriteEdit::Remove,
        CommunicationManager::FavoriteKind::Picture);
    if (app)
        app->hideLoading();
    if (reply->hasError()) {
        Utilities::dispachErrorWithResponse(*reply);
        return;
    }
    Utilities::showFavoriteState(*favoriteButton_, reply->isFavorite());
}

void WallpaperPreviewController::dismissTapHint() {
    // Stays set, so a later appearance does not bring the hint back.
    tapped_ = true;
    if (tapHint_)
        tapHint_->hide();
    // The picture takes the whole screen again.
    if (wpImage_)
        wpImage_->setGeometry(view()->rect());
}

// Expects the content mode and the full-view geometry to be set already, since it reads the one
// and may shrink the other.
void WallpaperPreviewController::showTapHint(QSizeF pictureSize) {
    // The hint has a strip of its own below the picture, so that it hides nothing of it (a
    // caption is drawn at a picture's bottom). A scaled picture fits the smaller space whole; a
    // picture shown at its own size keeps it only when it is short enough, else the hint
    // goes over its bottom for a few seconds and fades.
    constexpr int kGap = 6;
    constexpr int kShownMs = 4000;
    const QRect full = view()->rect();
    tapHint_->adjustSize();
    // With a hint 18 high the strip is 18 + 2 * 6 = 30. In a view 480 high the picture gets the
    // upper 450, and the hint starts at 480 - 30 + 6 = 456, which leaves 6 free above and below
    // it.
    const int strip = tapHint_->height() + 2 * kGap;
    const bool scaled = wpImage_ && wpImage_->contentMode() != UIViewContentMode::Center;
    if (wpImage_ && (scaled || pictureSize.height() <= full.height() - strip)) {
        wpImage_->setGeometry(0, 0, full.width(), full.height() - strip);
        tapHint_->move((full.width() - tapHint_->width()) / 2, full.height() - strip + kGap);
    } else {
        // Reached, for instance, by a centred picture 415 high in a view 440 high with an 18 high
        // hint: 440 - 30 = 410 is too little. The hint then lies over the picture from 440 - 18 -
        // 14 = 408 on.
        tapHint_->move((full.width() - tapHint_->width()) / 2,
                       full.height() - tapHint_->height() - 14);
        QPointer<QLabel> hint(tapHint_);
        // The label is the timer's context, so the timer does not fire once the label is
        // destroyed. A hint already hidden by a tap needs no fade.
        QTimer::singleShot(kShownMs, tapHint_, [hint] {
            if (!hint || !hint->isVisible())
                return;
            auto* effect = new QGraphicsOpacityEffect(hint);
            hint->setGraphicsEffect(effect);
            auto* fade = new QPropertyAnimation(effect, "opacity", hint);
            fade->setDuration(600);
            fade->setStartValue(1.0);
            fade->setEndValue(0.0);
            QObject::connect(fade, &QPropertyAnimation::finished, hint, [hint] {
                if (hint) {
                    // Hidden before the effect goes, as the label would otherwise be drawn at full
                    // opacity again. Removing the effect also deletes it, so a hint shown later is
                    // not transparent.
                    hint->hide();
                    hint->setGraphicsEffect(nullptr);
                }
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    tapHint_->show();
    tapHint_->raise();
}

void WallpaperPreviewController::viewDidAppear(bool) {
    auto* app = Utilities::getApplicationDelegate();
    if (app)
        app->showLoading();
    // The preview is always requested as PNG and with Saving::No; the sheet makes its own request
    // with Saving::Yes if the save needs another form.
    imageResponse_ = CommunicationManager::imageRequestWithImageId(
        menuItem_ ? menuItem_->imageID() : std::string(), ".png", renderText_, Saving::No);
    if (imageResponse_->wasGivenUp()) {
        // The user stopped waiting: back to the list he tapped in, at once.
        if (app)
            app->hideLoading();
        // Pops only while this screen is on top, so that no other screen is removed by mistake.
        if (auto* nav = navigationController(); nav && nav->topViewController() == this)
            nav->popViewControllerAnimated(false);
        return;
    }
    UIImage picture;
    if (!imageResponse_->hasError() && imageResponse_->file())
        picture = UIImage::imageWithData(imageResponse_->file()->span());
    // False after an error, for a response without a file and for bytes that do not decode. It is
    // set anew at each appearance, so an earlier success does not leave the picture open to taps.
    hasPicture_ = !picture.isNull();
    if (wpImage_) {
        // A picture 420 high is centred at its own size, one 421 high is scaled to fit. This has
        // to come before showTapHint(), which reads the mode.
        wpImage_->setContentMode(picture.size().height() <= kCentredMaxHeight
                                     ? UIViewContentMode::Center
                                     : UIViewContentMode::ScaleAspectFit);
        wpImage_->setImage(picture);
        wpImage_->setUserInteractionEnabled(hasPicture_);
    }
    // Undoes the smaller area an earlier hint may have left; showTapHint() takes its strip from
    // the full view again if the hint is still due.
    if (wpImage_)
        wpImage_->setGeometry(view()->rect());
    if (tapHint_ && !tapped_ && hasPicture_)
        showTapHint(picture.size());
    if (favoriteButton_ && menuItem_ && hasPicture_) {
        Utilities::showFavoriteState(
            *favoriteButton_,
            CommunicationManager::isKnownFavorite(menuItem_->imageID(),
                                                  CommunicationManager::FavoriteKind::Picture));
        // Placed from the view's present width: a heart 36 wide in a view 320 wide goes to x = 320
        // - 36 - 8 = 276. In a wider view it stays 8 from the right edge.
        UIView::setFrame(favoriteButton_,
                         QRect(view()->width() - favoriteButton_->width() - 8, 8,
                               favoriteButton_->width(), favoriteButton_->height()));
        favoriteButton_->show();
        favoriteButton_->raise();
    }
    if (app)
        app->hideLoading();
    // No picture: the server's reason (or the transport's) in the usual alert.
    if (imageResponse_->hasError()) {
        Utilities::dispachErrorWithResponse(*imageResponse_, this);
    } else if (!hasPicture_) {
        QLOG("picture %s does not decode", menuItem_ ? menuItem_->imageID().c_str() : "");
        Utilities::showPopupWithOkButtonWithText(tr(kUnreadablePictureText).toStdString(), this);
    }
}

// Leaves the stack alone when another screen has come on top in the meantime.
void WallpaperPreviewController::alertViewDidDismissWithButtonIndex(UIAlertView&, int) {
    if (auto* nav = navigationController(); nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(true);
}

void WallpaperPreviewController::touchesBegan(const UITouch& touch) {
    dismissTapHint();
    // Checked after the hint is dismissed, so even an ignored tap removes the hint and gives the
    // picture its full area.
    if (touch.tapCount > 2 || !hasPicture_)
        return;
    QLOG("User Wants to Download");
    // The sheet's delegate gets its own pointer to the response; if a save fetches the picture
    // again, this screen's response is unchanged.
    auto sheet = WallpaperPreviewActionSheet::getUIActionSheet(
        imageResponse_, menuItem_ ? menuItem_->imageID() : std::string(), renderText_);
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->showInView(view());
}
