#pragma once

#include "PopupDelegate.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class ModalOverlay;
class QWidget;
class UIActionSheet;

/// Told which button of an action sheet was pressed, then that the sheet is gone; once each.
class UIActionSheetDelegate {
  public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet& /*actionSheet*/,
                                                 int /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet& /*actionSheet*/,
                                                      int /*buttonIndex*/) {}
};

enum class UIActionSheetStyle { Default, BlackTranslucent, BlackOpaque };

/// A column of choices rising from the bottom of the window. Buttons are indexed in the order
/// given, the destructive one (if any) first; the cancel button, when given, comes last and
/// has the last index. show returns at once. Owned like an alert: by the application until
/// answered, then the sheet deletes itself; one never shown is the creator's to delete.
///
///     auto* sheet = UIActionSheet::create("", "Cancel", "", {"Download It", "Share It"});
///     sheet->setDelegate(this);   // "Cancel" is index 2
///     sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
///     sheet->showInView(view());
class UIActionSheet : public QObject {
    Q_OBJECT
  public:
    UIActionSheet(std::string title, std::string cancelButtonTitle,
                  std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles);
    ~UIActionSheet() override;

    /// A new sheet owned by the application.
    static UIActionSheet* create(std::string title, std::string cancelButtonTitle,
                                 std::string destructiveButtonTitle,
                                 std::vector<std::string> otherButtonTitles);

    /// Not owned; a QObject delegate is told nothing once it is gone.
    void setDelegate(UIActionSheetDelegate* delegate);
    /// Owned by the sheet, and deleted with it.
    void setDelegate(std::unique_ptr<UIActionSheetDelegate> delegate);

    UIActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(UIActionSheetStyle style) { style_ = style; }

    const std::string& title() const { return title_; }
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    bool isVisible() const { return visible_; }

    /// Shows the sheet over the window holding `view`; returns at once.
    void showInView(QWidget* view);
    void pressButtonAtIndex(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);

    /// The layer the panel is drawn on while visible (tests find the buttons on it).
    QWidget* overlayWidget() const;

    /// Sheets on screen, oldest first (tests drive them through this).
    static std::vector<QPointer<UIActionSheet>> visibleActionSheets();

  private:
    UIActionSheetDelegate* currentDelegate();
    void finish(int index, bool clicked);

    std::string title_;
    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1;
    int destructiveIndex_ = -1;
    UIActionSheetStyle style_ = UIActionSheetStyle::Default;
    PopupDelegate<UIActionSheetDelegate> delegate_;
    QPointer<ModalOverlay> overlay_;
    bool visible_ = false;
    bool answered_ = false;
};
