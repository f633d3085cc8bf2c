#pragma once

#include <QObject>

#include <functional>
#include <string>

enum class UIBarButtonItemStyle { Plain, Bordered, Done };

/// A button of the navigation bar: a title, a style, an enabled state and an action. The bar
/// redraws itself when any of them changes.
class UIBarButtonItem : public QObject {
    Q_OBJECT
  public:
    using Action = std::function<void(UIBarButtonItem& sender)>;

    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, Action action = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    UIBarButtonItemStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    void setAction(Action action) { action_ = std::move(action); }

    /// What a tap on the bar's button does.
    void trigger();

  signals:
    void changed();

  private:
    std::string title_;
    UIBarButtonItemStyle style_;
    bool enabled_ = true;
    Action action_;
};
