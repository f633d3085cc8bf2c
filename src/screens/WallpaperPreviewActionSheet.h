#pragma once

#include "UIActionSheet.h"

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>

class ImageResponse;

/// Answers the sheet of the plain wallpaper preview: "Save as Wallpaper" writes the picture,
/// fetched again in its full form when the download says so, into the photo album.
/// Each sheet gets its own delegate, which the sheet owns.
class WallpaperPreviewActionSheet : public UIActionSheetDelegate {
    Q_DECLARE_TR_FUNCTIONS(WallpaperPreviewActionSheet)

  public:
    static constexpr const char* kSavedText =
        QT_TRANSLATE_NOOP("WallpaperPreviewActionSheet",
                          "Image saved to Photos. Scale and resize the image to your liking.");
    /// kSavedText and, on a line of its own, the folder and the name the picture went to
    /// ("~" for the home folder).
    static std::string savedText(const std::filesystem::path& file);
    /// The album refused the file (the picture itself was fine).
    static constexpr const char* kNotSavedText =
        QT_TRANSLATE_NOOP("WallpaperPreviewActionSheet",
                          "The picture could not be saved to Photos. Please try again.");
    /// The server's bytes are not a picture.
    static constexpr const char* kUnreadableText = QT_TRANSLATE_NOOP(
        "WallpaperPreviewActionSheet",
        "The picture from the server cannot be read, so it was not saved. Please try again.");

    WallpaperPreviewActionSheet(std::shared_ptr<ImageResponse> imageResponse, std::string imageId,
                                std::string renderText);

    /// A new sheet with "Save as Wallpaper" and "Cancel", answered by a new delegate.
    static UIActionSheet* getUIActionSheet(std::shared_ptr<ImageResponse> imageResponse,
                                           std::string imageId, std::string renderText);

    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, int buttonIndex) override;

    const std::shared_ptr<ImageResponse>& imageResponse() const { return imageResponse_; }
    const std::string& imageId() const { return imageId_; }
    const std::string& renderText() const { return renderText_; }

  protected:
    /// Writes the picture to the album and tells the user whether it was saved, and if not,
    /// why: the server's refusal, a picture that does not decode, or the album.
    void saveAsWallpaper();

    std::shared_ptr<ImageResponse> imageResponse_;
    std::string imageId_;
    std::string renderText_;
};
