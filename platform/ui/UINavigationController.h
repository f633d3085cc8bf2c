#pragma once

#include "UIViewController.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QVariantAnimation;
class UINavigationBar;

/// The stack of screens with its bar. Pushing slides the new screen in from the right, popping
/// slides the top one out (0.3 s; at once when not animated or animations are off). The
/// screens below the top keep their views and state. A popped screen is kept alive until it
/// has been told viewDidDisappear, so a screen may pop itself from one of its own callbacks.
/// A transition started while another runs first completes the running one.
class UINavigationController : public UIViewController {
    Q_OBJECT
  public:
    explicit UINavigationController(std::shared_ptr<UIViewController> root = nullptr);
    ~UINavigationController() override;

    static std::shared_ptr<UINavigationController>
    create(std::shared_ptr<UIViewController> root = nullptr) {
        return std::make_shared<UINavigationController>(std::move(root));
    }

    void pushViewController(std::shared_ptr<UIViewController> controller, bool animated);
    /// Pops the top screen and returns it; nothing (nullptr) when only the root is left.
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    /// Pops every screen above the root; returns them, lowest first.
    std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    UIViewController* topViewController() const {
        return stack_.empty() ? nullptr : stack_.back().get();
    }

    /// What a tap on the bar's back button does, when it is shown and enabled (Escape and
    /// Alt+Left); false when there is none to press.
    bool pressBackButton();
    UINavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

    /// True while a push or pop animation runs.
    bool isInTransition() const { return static_cast<bool>(finishTransition_); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

  private:
    void layout();
    QRect contentRect() const;
    void refreshBar();
    void completeTransition();
    void transition(UIViewController* from, UIViewController* to, bool forward, bool animated,
                    std::function<void()> finish);

    std::vector<std::shared_ptr<UIViewController>> stack_;
    QPointer<QWidget> content_;
    QPointer<UINavigationBar> bar_;
    QPointer<QVariantAnimation> barAnimation_;
    QPointer<QVariantAnimation> slide_;
    std::function<void()> finishTransition_;
    bool barHidden_ = false;
    double barShown_ = 1.0; // 0 hidden .. 1 shown, animated
    bool appeared_ = false;
};
