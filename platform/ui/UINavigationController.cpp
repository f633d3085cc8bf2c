#include "UINavigationController.h"

#include "UINavigationBar.h"
#include "UIView.h"

#include <QApplication>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

/// The navigation controller's view: tells its owner when it is resized, and moves the
/// keyboard through the bar and the screen in reading order (top to bottom, left to right).
class NavigationView : public QWidget {
  public:
    std::function<void()> onResize;

  protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize)
            onResize();
    }

    bool focusNextPrevChild(bool next) override {
        std::vector<QWidget*> stops;
        for (QWidget* w : findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                stops.push_back(w);
        if (stops.empty())
            return QWidget::focusNextPrevChild(next);
        // Line by line, each line in reading order (right to left in a language read so): a
        // control whose middle lies within the height of the first control of a line is on
        // that line (the taller play button between the panel's two others, a button beside a
        // field).
        auto rect = [this](QWidget* w) {
            return UIView::visualFrame(this, QRect(w->mapTo(this, QPoint(0, 0)), w->size()));
        };
        std::stable_sort(stops.begin(), stops.end(), [&](QWidget* a, QWidget* b) {
            const QRect ra = rect(a), rb = rect(b);
            return std::pair(ra.top(), ra.left()) < std::pair(rb.top(), rb.left());
        });
        std::vector<QWidget*> ordered;
        for (std::size_t first = 0; first < stops.size();) {
            const QRect line = rect(stops[first]);
            std::size_t end = first + 1;
            while (end < stops.size() && rect(stops[end]).center().y() <= line.bottom())
                ++end;
            std::stable_sort(
                stops.begin() + static_cast<std::ptrdiff_t>(first),
                stops.begin() + static_cast<std::ptrdiff_t>(end),
                [&](QWidget* a, QWidget* b) { return rect(a).left() < rect(b).left(); });
            ordered.insert(ordered.end(), stops.begin() + static_cast<std::ptrdiff_t>(first),
                           stops.begin() + static_cast<std::ptrdiff_t>(end));
            first = end;
        }
        stops = std::move(ordered);
        QWidget* focus = QApplication::focusWidget();
        // From inside a stop (a row's button in the list), go on from that stop.
        auto at = std::find_if(stops.begin(), stops.end(), [&](QWidget* w) {
            return focus && (w == focus || w->isAncestorOf(focus));
        });
        const auto n = static_cast<std::ptrdiff_t>(stops.size());
        std::ptrdiff_t i = at == stops.end() ? (next ? -1 : 0) : at - stops.begin();
        i = ((next ? i + 1 : i - 1) % n + n) % n;
        stops[static_cast<std::size_t>(i)]->setFocus(next ? Qt::TabFocusReason
                                                          : Qt::BacktabFocusReason);
        return true;
    }
};

constexpr int kTransitionMs = 300;

/// The keyboard moves to the main control of the screen that arrived, unless an alert, a sheet
/// or a screen shown over the stack holds it.
void focusArrived(QWidget* stackView, QWidget* arrived) {
    QWidget* focus = QApplication::focusWidget();
    // Focus that is hidden, on the stack's view or inside it does not count as held elsewhere.
    if (focus && focus->isVisible() && focus != stackView && !stackView->isAncestorOf(focus))
        return;
    UIView::focusMainControl(arrived);
}

} // namespace

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root) {
    if (root) {
        root->setNavigationController(this);
        stack_.push_back(std::move(root));
    }
}

UINavigationController::~UINavigationController() {
    if (slide_)
        slide_->stop();
    finishTransition_ = nullptr;
    // Screens are shared and may outlive this object, so they lose their pointer to it, and their
    // views leave content_ before it deletes its children.
    for (auto& c : stack_) {
        c->setNavigationController(nullptr);
        if (c->isViewLoaded())
            c->view()->setParent(nullptr); // each screen deletes its own view
    }
    stack_.clear();
}

void UINavigationController::loadView() {
    auto* root = new NavigationView;
    root->setObjectName("navigationView");
    root->onResize = [this] { layout(); };
    content_ = new QWidget(root);
    content_->setObjectName("navigationContent");
    bar_ = new UINavigationBar(root);
    bar_->setBackAction([this] {
        if (UIViewController* top = topViewController(); top && !top->shouldPopOnBackButton())
            return;
        popViewControllerAnimated(true);
    });
    root->resize(320, 460);
    setView(root);
    for (auto& c : stack_) {
        QWidget* v = c->view();
        v->setParent(content_);
        v->setVisible(c == stack_.back());
    }
    refreshBar();
}

bool UINavigationController::pressBackButton() {
    // isVisible() is also false while a parent is hidden, so nothing is pressed before the stack
    // is on screen.
    if (!bar_ || !bar_->backButton()->isVisible() || !bar_->backButton()->isEnabled())
        return false;
    bar_->backButton()->click();
    return true;
}

UINavigationBar& UINavigationController::navigationBar() {
    // Loading the view creates bar_, which is dereferenced next.
    view();
    return *bar_;
}

QRect UINavigationController::contentRect() const {
    QWidget* root = content_ ? content_->parentWidget() : nullptr;
    if (!root)
        return {};
    // Rounds to the nearest pixel: barShown_ 0.3 gives 13.2, so 13.
    const int barHeight = static_cast<int>(UINavigationBar::kHeight * barShown_ + 0.5);
    return QRect(0, barHeight, root->width(), root->height() - barHeight);
}

void UINavigationController::layout() {
    if (!content_ || !bar_)
        return;
    QWidget* root = content_->parentWidget();
    const int barHeight = static_cast<int>(UINavigationBar::kHeight * barShown_ + 0.5);
    // The bar keeps its full height and slides up out of view: at barShown_ 0.5 its y is 22 - 44 =
    // -22. The height is rounded as in contentRect(), so bar and content meet without a gap.
    bar_->setGeometry(0, barHeight - UINavigationBar::kHeight, root->width(),
                      UINavigationBar::kHeight);
    bar_->setVisible(barHeight > 0);
    content_->setGeometry(contentRect());
    // During a slide the animation owns the views' positions; the arriving view gets its final
    // geometry when the transition finishes.
    if (!slide_)
        for (auto& c : stack_)
            if (c->isViewLoaded())
                c->view()->setGeometry(content_->rect());
}

void UINavigationController::refreshBar() {
    if (!bar_)
        return;
    if (stack_.empty()) {
        bar_->showItem(nullptr, {}, false);
        return;
    }
    const bool canGoBack = stack_.size() > 1;
    // With screens A, B and C on the stack, this is B's title.
    const std::string backTitle = canGoBack ? stack_[stack_.size() - 2]->title() : std::string();
    bar_->showItem(&stack_.back()->navigationItem(), backTitle, canGoBack);
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    view();
    barHidden_ = hidden;
    if (barAnimation_)
        barAnimation_->stop();
    const double target = hidden ? 0.0 : 1.0;
    if (!animated || !UIView::areAnimationsEnabled() || barShown_ == target) {
        barShown_ = target;
        layout();
        return;
    }
    auto* anim = new QVariantAnimation(this);
    barAnimation_ = anim;
    anim->setDuration(kTransitionMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // Starting from the current value lets a change of direction halfway continue from where the
    // bar is, without a jump.
    anim->setStartValue(barShown_);
    anim->setEndValue(target);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        barShown_ = v.toDouble();
        layout();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void UINavigationController::completeTransition() {
    if (!finishTransition_)
        return;
    // Taken out before it runs, so a callback that pushes or pops again does not run it twice. The
    // member is cleared explicitly because a moved-from std::function need not be empty.
    auto finish = std::move(finishTransition_);
    finishTransition_ = nullptr;
    if (slide_) {
        // Disconnected first, so that stopping the animation cannot move the views or call back in
        // here.
        slide_->disconnect(this);
        slide_->stop();
    }
    finish();
}

void UINavigationController::transition(UIViewController* from, UIViewController* to, bool forward,
                                        bool animated, std::function<void()> finish) {
    QWidget* toView = to ? to->view() : nullptr;
    QWidget* fromView = from ? from->view() : nullptr;
    const QRect r = content_->rect();
    if (toView) {
        toView->setParent(content_);
        toView->setGeometry(r);
        toView->show();
        toView->raise();
    }
    if (!forward && fromView)
        fromView->raise(); // the leaving screen slides out above the one revealed

    finishTransition_ = [this, fromView = QPointer<QWidget>(fromView),
                         toView = QPointer<QWidget>(toView), finish = std::move(finish)] {
        if (fromView && fromView != toView)
            fromView->hide();
        if (toView) {
            toView->setGeometry(content_->rect());
            focusArrived(view(), toView);
        }
        finish();
    };

    if (!animated || !UIView::areAnimationsEnabled() || !appeared_) {
        // Completed now as far as the eye goes; the callbacks still come from the run loop.
        auto done = std::move(finishTransition_);
        finishTransition_ = nullptr;
        if (fromView && fromView != toView)
            fromView->hide();
        if (toView) {
            toView->setGeometry(r);
            focusArrived(view(), toView);
        }
        QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
        return;
    }

    auto* anim = new QVariantAnimation(this);
    slide_ = anim;
    anim->setDuration(kTransitionMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // A screen pushed comes in from the end a line is read towards: from the left when the
    // language reads right to left.
    const int w = content_->layoutDirection() == Qt::RightToLeft ? -r.width() : r.width();
    connect(anim, &QVariantAnimation::valueChanged, this,
            [forward, w, fromView = QPointer<QWidget>(fromView),
             toView = QPointer<QWidget>(toView)](const QVariant& v) {
                const double t = v.toDouble();
                if (forward) {
                    if (toView)
                        toView->move(static_cast<int>(w * (1.0 - t)), 0);
                    if (fromView)
                        fromView->move(static_cast<int>(-w * 0.3 * t), 0);
                } else {
                    if (fromView)
                        fromView->move(static_cast<int>(w * t), 0);
                    if (toView)
                        toView->move(static_cast<int>(-w * 0.3 * (1.0 - t)), 0);
                }
            });
    connect(anim, &QVariantAnimation::finished, this, [this] { completeTransition(); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void UINavigationController::pushViewController(std::shared_ptr<UIViewController> controller,
                                                bool animated) {
    if (!controller)
        return;
    completeTransition();
    std::shared_ptr<UIViewController> from = stack_.empty() ? nullptr : stack_.back();
    controller->setNavigationController(this);
    stack_.push_back(controller);
    if (!isViewLoaded())
        return; // the views are placed when the stack's own view is made
    view();
    // Remembered for the closure, so that did-callbacks are sent exactly when the will-callbacks
    // were, even if appeared_ changes during the slide.
    const bool live = appeared_;
    if (live) {
        if (from)
            from->viewWillDisappear(animated);
        controller->viewWillAppear(animated);
    }
    controller->view(); // loads it (viewDidLoad) before the bar shows its title
    refreshBar();
    transition(from.get(), controller.get(), true, animated, [from, controller, animated, live] {
        if (!live)
            return;
        if (from)
            from->viewDidDisappear(animated);
        controller->viewDidAppear(animated);
    });
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2)
        return nullptr;
    completeTransition();
    std::shared_ptr<UIViewController> popped = stack_.back();
    stack_.pop_back();
    std::shared_ptr<UIViewController> to = stack_.back();
    if (!isViewLoaded()) {
        popped->setNavigationController(nullptr);
        return popped;
    }
    const bool live = appeared_;
    if (live) {
        popped->viewWillDisappear(animated);
        to->viewWillAppear(animated);
    }
    refreshBar();
    // The closure's shared pointer keeps the popped screen alive until its callbacks are done. Its
    // view leaves content_ so that the stack no longer owns it, and the navigation controller is
    // cleared last, so viewDidDisappear can still reach the stack.
    transition(popped.get(), to.get(), false, animated, [popped, to, animated, live] {
        if (popped->isViewLoaded()) {
            popped->view()->hide();
            popped->view()->setParent(nullptr);
        }
        if (live) {
            popped->viewDidDisappear(animated);
            to->viewDidAppear(animated);
        }
        popped->setNavigationController(nullptr);
    });
    return popped;
}

std::vector<std::shared_ptr<UIViewController>>
UINavigationController::popToRootViewControllerAnimated(bool animated) {
    std::vector<std::shared_ptr<UIViewController>> popped;
    if (stack_.size() < 2)
        return popped;
    completeTransition();
    // The screens between the root and the top leave without a transition of their own.
    while (stack_.size() > 2) {
        // Index 1 is the lowest screen above the root: from R, A, B, T this takes A, then B,
        // leaving R, T for the ordinary pop below. A and B get no appearance callbacks here, as
        // they were already covered.
        auto middle = stack_[1];
        stack_.erase(stack_.begin() + 1);
        if (middle->isViewLoaded()) {
            middle->view()->hide();
            middle->view()->setParent(nullptr);
        }
        middle->setNavigationController(nullptr);
        popped.push_back(std::move(middle));
    }
    if (auto top = popViewControllerAnimated(animated))
        popped.push_back(std::move(top));
    return popped;
}

void UINavigationController::viewWillAppear(bool animated) {
    view();
    layout();
    if (!stack_.empty())
        stack_.back()->viewWillAppear(animated);
}

void UINavigationController::viewDidAppear(bool animated) {
    // Set before the screen is told, so a push from its viewDidAppear counts as live: it can
    // animate and sends its own callbacks.
    appeared_ = true;
    if (!stack_.empty() && stack_.back()->isViewLoaded())
        focusArrived(view(), stack_.back()->view());
    if (!stack_.empty())
        stack_.back()->viewDidAppear(animated);
}

void UINavigationController::viewWillDisappear(bool animated) {
    if (!stack_.empty())
        stack_.back()->viewWillDisappear(animated);
}

void UINavigationController::viewDidDisappear(bool animated) {
    appeared_ = false;
    if (!stack_.empty())
        stack_.back()->viewDidDisappear(animated);
}
