#pragma once

#include <QWidget>

#include <memory>

class UIViewController;

/// The application's one window: 320 x 460 points, fixed size, portrait. It shows the view of
/// its root view controller; alerts, sheets and the loading sheet are laid over it.
class UIWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 460;

    explicit UIWindow(QWidget* parent = nullptr);
    ~UIWindow() override;

    /// The window made key last; nullptr before any (alerts then open their own window).
    static UIWindow* keyWindow();

    /// Shows the controller's view filling the window. Appearance is reported to the
    /// controller when the window is visible (now, or at makeKeyAndVisible).
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    UIViewController* rootViewController() const { return root_.get(); }

    /// Shows the window and makes it the one overlays go to.
    void makeKeyAndVisible();

  private:
    void appear();
    void backKeyPressed();

    std::shared_ptr<UIViewController> root_;
    bool appeared_ = false;
};
