#pragma once

#include "IndexPath.h"
#include "UIControl.h"

/// The accessory button of a list row: a control that remembers which row it belongs to, so
/// one action can serve every row.
class UICustomButton : public UIControl {
    Q_OBJECT
  public:
    explicit UICustomButton(QWidget* parent = nullptr) : UIControl(parent) {}

    const IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const IndexPath& indexPath) { indexPath_ = indexPath; }

  private:
    IndexPath indexPath_;
};
