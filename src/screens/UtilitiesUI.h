#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QuillorasAppDelegate;
class Response;
class UIAlertViewDelegate;
class UIButton;
class UIImage;
class QWidget;

/// The helpers the screens share that need the application delegate or the toolkit. (Text,
/// numbers and files are in Utilities.h.)
namespace Utilities {

/// The application delegate of this process; nullptr before it is made or after it is gone.
QuillorasAppDelegate* getApplicationDelegate();
/// Called by the application delegate when it is made and destroyed.
void setApplicationDelegate(QuillorasAppDelegate* delegate);

/// The button shows the picture in its normal, highlighted, disabled and selected states alike.
void setImageForUIButton(UIButton& button, const UIImage& buttonImage);

/// Shows the reply's error message in an "OK" alert (see showPopupWithOkButtonWithText).
void dispachErrorWithResponse(const Response& response,
                              UIAlertViewDelegate* errorDelegate = nullptr);

/// An alert without title, the text as its message and a single "OK" button; the delegate, if
/// any, is told when it is dismissed (a screen that went away first is not). Returns at once,
/// before the user answers.
void showPopupWithOkButtonWithText(const std::string& text,
                                   UIAlertViewDelegate* delegate = nullptr);

/// Playback (input false) or a recording (input true) could not start with that status. When
/// no device took it, the user is told so in an "OK" alert, once per launch for each of the
/// two; other failures (a file that does not play) were logged where they happened.
void soundCouldNotStart(std::int32_t status, bool input);

/// The heart that adds the item on show to the favourites or takes it out, in the parent at
/// that place (object name "favoriteButton"), on a dark disc when it lies over a picture; it
/// starts as not a favourite.
UIButton* makeFavoriteButton(QWidget* parent, int x, int y, bool overPicture = false);
/// The heart full and named "Remove from Favourites", or empty and named "Add to Favourites".
void showFavoriteState(UIButton& button, bool favorite);
/// What the heart shows now.
bool favoriteState(const UIButton& button);

} // namespace Utilities
