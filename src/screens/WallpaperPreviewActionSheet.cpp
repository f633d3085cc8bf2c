/*
 * Turns a tap on the sheet's first button into a picture file in the photo album and a popup that
 * tells the outcome. The factory hands the downloaded response, the picture's id and the personal
 * text to a delegate, which keeps them until the button is clicked. Saving then checks the
 * response for an error, decodes it, fetches it again if the form differs, and writes it. A step
 * that fails shows its own popup and ends the save.
 */
#include "WallpaperPreviewActionSheet.h"

#include "CommunicationManager.h"
#include "ImageResponse.h"
#include "QuillorasAppDelegate.h"
#include "Utilities.h"
#include "UtilitiesUI.h"

#include "Log.h"
#include "PhotoAlbum.h"
#include "UIImage.h"

#include <cstdlib>

std::string WallpaperPreviewActionSheet::savedText(const std::filesystem::path& file) {
    std::string folder = file.parent_path().string();
    // A folder in the home directory is shortened: with HOME "/home/u", "/home/u/Pictures" becomes
    // "~/Pictures". The check for '/' right after the prefix keeps a sibling such as "/home/u2"
    // unshortened. Without HOME the full path stays.
    if (const char* home = std::getenv("HOME"); home && *home) {
        const std::string prefix = std::filesystem::path(home).lexically_normal().string();
        if (folder == prefix)
            folder = "~";
        else if (folder.size() > prefix.size() && folder.compare(0, prefix.size(), prefix) == 0 &&
                 folder[prefix.size()] == '/')
            folder = "~" + folder.substr(prefix.size());
    }
    // Both values go into one arg() call, so a "%2" that happens to be in the folder's name is not
    // taken for the file's place marker.
    return tr(kSavedText).toStdString() + "\n" +
           //: After "Image saved to Photos...": %1 is the folder, %2 the file's name.
           tr("It is in the folder %1, as %2.")
               .arg(QString::fromStdString(folder),
                    QString::fromStdString(file.filename().string()))
               .toStdString();
}

WallpaperPreviewActionSheet::WallpaperPreviewActionSheet(
    std::shared_ptr<ImageResponse> imageResponse, std::string imageId, std::string renderText)
    : imageResponse_(std::move(imageResponse)), imageId_(std::move(imageId)),
      renderText_(std::move(renderText)) {}

UIActionSheet*
WallpaperPreviewActionSheet::getUIActionSheet(std::shared_ptr<ImageResponse> imageResponse,
                                              std::string imageId, std::string renderText) {
    auto sheet = UIActionSheet::create("", tr("Cancel").toStdString(), {},
                                       {tr("Save as Wallpaper").toStdString()});
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->setDelegate(std::make_unique<WallpaperPreviewActionSheet>(
        std::move(imageResponse), std::move(imageId), std::move(renderText)));
    return sheet;
}

void WallpaperPreviewActionSheet::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    QLOG("clicked %d", buttonIndex);
    // Index 0 is the single entry in the list of other buttons given to create(); a different
    // index does nothing.
    if (buttonIndex == 0)
        saveAsWallpaper();
}

void WallpaperPreviewActionSheet::saveAsWallpaper() {
    // Gives a null picture for a missing response, a response without a file and bytes that do not
    // decode alike, so one isNull() test below covers them.
    auto decode = [](const ImageResponse* response) {
        return response && response->file() ? UIImage::imageWithData(response->file()->span())
                                            : UIImage();
    };
    // Nothing is reported as saved that was not, and a failure names its real cause.
    auto refused = [this] {
        if (!imageResponse_ || !imageResponse_->hasError())
            return false;
        QLOG("picture %s refused: %s", imageId_.c_str(),
             imageResponse_->errorMessage().value_or("").c_str());
        // The empty delegate means that closing the alert triggers nothing further, and the
        // preview stays open.
        Utilities::dispachErrorWithResponse(*imageResponse_, {});
        return true;
    };
    if (refused())
        return;
    UIImage picture = decode(imageResponse_.get());
    // The preview is a PNG; when the item's own form differs, the full picture is fetched in
    // that form.
    const std::string preview = imageResponse_ ? imageResponse_->previewExtension() : std::string();
    const std::string target = imageResponse_ ? imageResponse_->targetExtension() : std::string();
    // With preview ".png" and target ".jpg" the picture is requested as ".jpg"; with ".png" for
    // both, the one already decoded is used. A missing response leaves the preview form empty and
    // so also leads here.
    if (preview.empty() || preview != target) {
        auto* app = Utilities::getApplicationDelegate();
        if (app)
            app->showLoading();
        imageResponse_ = CommunicationManager::imageRequestWithImageId(imageId_, target,
                                                                       renderText_, Saving::Yes);
        if (app)
            app->hideLoading();
        picture = decode(imageResponse_.get());
    }
    // The member may hold a new response by now, so its error has to be looked at again before the
    // picture is judged.
    if (refused())
        return;
    if (picture.isNull()) {
        QLOG("picture %s does not decode", imageId_.c_str());
        Utilities::showPopupWithOkButtonWithText(tr(kUnreadableText).toStdString(), {});
        return;
    }
    // A picture that is not null can only have come from a response, so imageResponse_ is not null
    // here. The extension is read afresh because the response may have been replaced above.
    const auto saved = UIImageWriteToSavedPhotosAlbum(picture, imageResponse_->targetExtension());
    if (!saved) {
        QLOG_ERROR("picture %s not saved to the album", imageId_.c_str());
        Utilities::showPopupWithOkButtonWithText(tr(kNotSavedText).toStdString(), {});
        return;
    }
    QLOG("picture saved as %s", saved->c_str());
    Utilities::showPopupWithOkButtonWithText(savedText(*saved), {});
}
