#pragma once

#include "DisplayText.h"
#include "UIImage.h"

#include <QPushButton>

#include <map>

enum class UIControlState { Normal, Highlighted, Disabled, Selected };

/// A push button with a picture (and optionally a title) for each state: normal, highlighted
/// (while pressed), disabled and selected. A state without a picture of its own shows the
/// normal picture, as the toolkit does.
class UIButton : public QPushButton {
    Q_OBJECT
  public:
    explicit UIButton(QWidget* parent = nullptr);

    void setImage(const UIImage& image, UIControlState state);
    /// The picture the button shows in a state (falling back to the normal one).
    UIImage imageForState(UIControlState state) const;
    UIImage currentImage() const { return imageForState(currentState()); }
    UIControlState currentState() const;

    void setTitle(const std::string& title) { setText(displayText(title)); }
    std::string title() const { return text().toStdString(); }

    bool isSelectedState() const { return selected_; }
    void setSelectedState(bool selected);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    std::map<UIControlState, UIImage> images_;
    bool selected_ = false;
};
