#pragma once

#include "IndexPath.h"
#include "UIControl.h"
#include "UIImage.h"

#include <functional>
#include <string>

/// The accessory button of a list row: a control that remembers which row it belongs to, so
/// one action can serve every row.
class UICustomButton : public UIControl {
    Q_OBJECT
  public:
    explicit UICustomButton(QWidget* parent = nullptr) : UIControl(parent) {}

    /// A 40 x 30 row accessory showing the picture centred, named for assistive technology;
    /// the action runs when a touch is released inside it.
    static UICustomButton* accessoryButton(const IndexPath& indexPath, const UIImage& image,
                                           const std::string& accessibleName,
                                           std::function<void(UICustomButton&)> action);

    const IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const IndexPath& indexPath) { indexPath_ = indexPath; }

  private:
    IndexPath indexPath_;
};
