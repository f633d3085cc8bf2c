#include "UtilitiesUI.h"

#include "ClientTexts.h"
#include "QuillorasAppDelegate.h"
#include "Response.h"

#include "AudioDevice.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIImage.h"
#include "UIView.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace Utilities {

namespace {
QuillorasAppDelegate* applicationDelegate = nullptr;
}

QuillorasAppDelegate* getApplicationDelegate() {
    return applicationDelegate;
}

void setApplicationDelegate(QuillorasAppDelegate* delegate) {
    applicationDelegate = delegate;
}

namespace {

/// The heart, drawn: full, or as an outline thick enough to stand out from a dark background
/// as well as the full one does (a font's outline heart is a hairline).
UIImage heartPicture(bool full, bool backdrop) {
    constexpr int kSize = 28, kScale = 3;
    QImage picture(kSize * kScale, kSize * kScale, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setText("name", full ? "heart-full" : "heart-outline");
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kScale, kScale);
    // Over a picture the heart sits on a dark disc, so it shows on light pictures too.
    if (backdrop) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 170));
        painter.drawEllipse(QRectF(0, 0, kSize, kSize));
    }
    painter.translate(3, 3.5);
    QPainterPath heart;
    heart.moveTo(11, 19);
    heart.cubicTo(4, 14, 2, 10.5, 2, 7.5);
    heart.cubicTo(2, 4.5, 4.2, 2.5, 6.8, 2.5);
    heart.cubicTo(8.6, 2.5, 10.1, 3.5, 11, 5);
    heart.cubicTo(11.9, 3.5, 13.4, 2.5, 15.2, 2.5);
    heart.cubicTo(17.8, 2.5, 20, 4.5, 20, 7.5);
    heart.cubicTo(20, 10.5, 18, 14, 11, 19);
    const QColor pink(0xff, 0x7a, 0x93);
    if (full)
        painter.fillPath(heart, pink);
    painter.strokePath(heart, QPen(pink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.end();
    picture.setDevicePixelRatio(kScale);
    return UIImage(std::move(picture));
}

} // namespace

UIButton* makeFavoriteButton(QWidget* parent, int x, int y, bool overPicture) {
    auto* button = new UIButton(parent);
    button->setObjectName("favoriteButton");
    UIView::setFrame(button, QRect(x, y, 36, 32)); // mirrored in a language read right to left
    button->setFlat(true);
    button->setIconSize(QSize(28, 28));
    button->setProperty("overPicture", overPicture);
    showFavoriteState(*button, false);
    return button;
}

void showFavoriteState(UIButton& button, bool favorite) {
    setImageForUIButton(button, heartPicture(favorite, button.property("overPicture").toBool()));
    button.setAccessibleName(
        favorite ? QCoreApplication::translate("Utilities", "Remove from Favourites")
                 : QCoreApplication::translate("Utilities", "Add to Favourites"));
    button.setProperty("favorite", favorite);
}

bool favoriteState(const UIButton& button) {
    return button.property("favorite").toBool();
}

void setImageForUIButton(UIButton& button, const UIImage& buttonImage) {
    for (UIControlState state : {UIControlState::Normal, UIControlState::Highlighted,
                                 UIControlState::Disabled, UIControlState::Selected})
        button.setImage(buttonImage, state);
}

void soundCouldNotStart(std::int32_t status, bool input) {
    if (!isNoDeviceError(status))
        return;
    if (QuillorasAppDelegate* app = getApplicationDelegate();
        app && !app->takeSoundUnavailableNotice(input))
        return;
    showPopupWithOkButtonWithText(
        (input ? QCoreApplication::translate("Utilities", "No microphone is available.")
               : QCoreApplication::translate("Utilities", "No sound output device is available."))
            .toStdString());
}

void dispachErrorWithResponse(const Response& response, UIAlertViewDelegate* errorDelegate) {
    // The user stopped waiting for it: there is nothing to tell him.
    if (response.wasGivenUp())
        return;
    showPopupWithOkButtonWithText(response.errorMessage().value_or(""), errorDelegate);
}

void showPopupWithOkButtonWithText(const std::string& text, UIAlertViewDelegate* delegate) {
    // The model's own failure texts are English; the server's are shown as it sent them.
    auto* alert = UIAlertView::create("", ClientTexts::translated(text),
                                      QCoreApplication::translate("Utilities", "OK").toStdString());
    alert->setDelegate(delegate);
    alert->show();
}

} // namespace Utilities
