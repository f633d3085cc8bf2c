#pragma once

#include "UIImageView.h"
#include "UILabel.h"
#include "UITextField.h"
#include "UIViewController.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <string>

class ImageMenuItem;

/// Lets the user type a personal text over a wallpaper's thumbnail; Return opens a preview of
/// the wallpaper with that text drawn on it.
class PersonalizeViewController : public UIViewController, public UITextFieldDelegate {
    Q_DECLARE_TR_FUNCTIONS(PersonalizeViewController)

  public:
    PersonalizeViewController(std::string nibName, std::shared_ptr<ImageMenuItem> menuItem);

    static std::shared_ptr<PersonalizeViewController>
    create(std::string nibName, std::shared_ptr<ImageMenuItem> menuItem) {
        return std::make_shared<PersonalizeViewController>(std::move(nibName), std::move(menuItem));
    }
    ~PersonalizeViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    /// Return: pushes a new preview carrying the field's text.
    bool textFieldShouldReturn(UITextField& textField) override;

    const std::shared_ptr<ImageMenuItem>& menuItem() const { return menuItem_; }
    UITextField* personalizeText() const { return personalizeText_.data(); }
    UIImageView* previewImage() const { return previewImage_.data(); }
    UILabel* remainingCharacters() const { return remainingCharacters_.data(); }

    /// Characters of a personal text the server draws: its start-up setting
    /// "personalTextMaxLength", 40 when it sends none.
    static int personalTextLimit();

  private:
    void showRemainingCharacters();

    QPointer<UITextField> personalizeText_;
    QPointer<UILabel> remainingCharacters_;
    QPointer<UIImageView> previewImage_;
    std::shared_ptr<ImageMenuItem> menuItem_;
};
