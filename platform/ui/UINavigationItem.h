#pragma once

#include "UIBarButtonItem.h"

#include <QObject>

#include <memory>
#include <string>

/// What the navigation bar shows while its view controller is on top: the title, an optional
/// right and left button, and the back button. The back button item always exists so that a
/// screen can disable it; the bar's back button follows the top screen's item. A left button
/// replaces the back button.
class UINavigationItem : public QObject {
    Q_OBJECT
  public:
    UINavigationItem();

    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    UIBarButtonItem* rightBarButtonItem() const { return right_.get(); }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    UIBarButtonItem* leftBarButtonItem() const { return left_.get(); }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    UIBarButtonItem* backBarButtonItem() const { return back_.get(); }

    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

  signals:
    void changed();

  private:
    void watch(UIBarButtonItem* item);

    std::string title_;
    std::shared_ptr<UIBarButtonItem> right_;
    std::shared_ptr<UIBarButtonItem> left_;
    std::shared_ptr<UIBarButtonItem> back_;
    bool hidesBackButton_ = false;
};
