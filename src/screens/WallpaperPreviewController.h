#pragma once

#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UIViewController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <memory>
#include <string>

class ImageMenuItem;
class ImageResponse;

/// Shows a wallpaper full screen, downloaded in PNG form with the user's personal text drawn
/// on it. A single or double tap offers to save it to the photo album (until the first tap a
/// one-line hint says so). When no picture can be made (the server refuses the text, or cannot
/// be reached), the alert says why and its "OK" goes back to where the user came from, so no
/// empty screen is left behind. Where the server keeps pictures among the favourites, a heart
/// in the corner adds the picture to them or takes it out.
class WallpaperPreviewController : public UIViewController, public UIAlertViewDelegate {
    Q_DECLARE_TR_FUNCTIONS(WallpaperPreviewController)

  public:
    static constexpr const char* kUnreadablePictureText =
        QT_TRANSLATE_NOOP("WallpaperPreviewController",
                          "The picture from the server cannot be shown. Please try again.");

    /// Pictures up to this height are shown centred at their own size; taller ones are scaled
    /// to fit the view whole, their aspect kept: the preview shows all that a save keeps.
    static constexpr double kCentredMaxHeight = 420.0;

    WallpaperPreviewController(std::string nibName, std::shared_ptr<ImageMenuItem> menuItem);

    static std::shared_ptr<WallpaperPreviewController>
    create(std::string nibName, std::shared_ptr<ImageMenuItem> menuItem) {
        return std::make_shared<WallpaperPreviewController>(std::move(nibName),
                                                            std::move(menuItem));
    }

    void viewDidLoad() override;
    /// Downloads the picture again at every appearance.
    void viewDidAppear(bool animated) override;
    /// A third tap in a row (or more) does nothing; others open the save sheet.
    void touchesBegan(const UITouch& touch) override;
    /// The "OK" of the alert saying why no picture came: back to the screen before.
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, int buttonIndex) override;

    const std::string& renderText() const { return renderText_; }
    void setRenderText(std::string text) { renderText_ = std::move(text); }

    const std::shared_ptr<ImageMenuItem>& menuItem() const { return menuItem_; }
    const std::shared_ptr<ImageResponse>& imageResponse() const { return imageResponse_; }
    UIImageView* wpImage() const { return wpImage_.data(); }
    QLabel* tapHint() const { return tapHint_.data(); }
    /// The heart; null when the server keeps no pictures among the favourites.
    UIButton* favoriteButton() const { return favoriteButton_.data(); }
    /// Adds the picture to the favourites or takes it out.
    void favoriteButtonPressed();

  protected:
    bool hasPicture_ = false;
    /// The picture has been tapped: the hint has done its work.
    void dismissTapHint();
    /// Shows the hint where it hides nothing of a picture of that size.
    void showTapHint(QSizeF pictureSize);

    QPointer<UIImageView> wpImage_;
    std::shared_ptr<ImageMenuItem> menuItem_;
    std::string renderText_;
    std::shared_ptr<ImageResponse> imageResponse_;
    QPointer<QLabel> tapHint_;
    QPointer<UIButton> favoriteButton_;
    bool tapped_ = false;
};
