#include "UIViewController.h"

#include "ModalOverlay.h"
#include "UIControl.h"
#include "UINavigationController.h"
#include "UINib.h"
#include "UIView.h"

#include "Log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVariant>

#include <functional>

namespace {
/// The controller whose view a widget is, set on every controller's view.
constexpr const char* kOwnerProperty = "quillorasViewController";

// Drops one trailing colon, so "save:" in a layout and "save" in code name the same action.
std::string actionKey(std::string name) {
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    return name;
}
} // namespace

UIViewController::UIViewController(std::string nibName) : nibName_(std::move(nibName)) {}

UIViewController::~UIViewController() {
    // The presented screen goes first, while this screen and its view still exist.
    modal_.reset();
    // The view may already have been destroyed along with its parent widget; the QPointer is then
    // null.
    if (view_) {
        view_->removeEventFilter(this);
        delete view_.data();
    }
}

QWidget* UIViewController::view() {
    // The loading_ flag stops a loadView that calls view() from loading again; such a call gets
    // nullptr until view_ is set.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_)
            view_ = new QWidget;
        view_->setAttribute(Qt::WA_StyledBackground);
        view_->installEventFilter(this);
        connectActions(view_);
        loading_ = false;
        // Runs last, with the view stored and its actions connected, so an override can call
        // view() freely.
        viewDidLoad();
    }
    return view_;
}

void UIViewController::loadView() {
    if (nibName_.empty())
        return;
    // A failed load leaves view_ null, and view() then supplies an empty widget.
    if (QWidget* loaded = UINib::loadNibNamed(nibName_))
        view_ = loaded;
}

UINavigationController* UIViewController::navigationController() const {
    if (navigationController_)
        return navigationController_;
    // A screen presented modally reaches the stack of the screen that presented it.
    return parent_ ? parent_->navigationController() : nullptr;
}

void UIViewController::addAction(const std::string& name, Action action) {
    actions_[actionKey(name)] = std::move(action);
}

void UIViewController::connectActions(QWidget* root) {
    // A container (the navigation stack) may already hold the views of its screens when its
    // own view is made: their controls answer to their own screen, so the walk stops at any
    // view that belongs to another controller.
    root->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<void*>(this)));
    std::function<void(QObject*)> walk = [&](QObject* object) {
        const QVariant owner = object->property(kOwnerProperty);
        if (object != root && owner.isValid() && owner.value<void*>() != this)
            return;
        const QVariant action = object->property("action");
        if (action.isValid() && !action.toString().isEmpty())
            connectAction(object, actionKey(action.toString().toStdString()));
        for (QObject* child : object->children())
            walk(child);
    };
    walk(root);
}

void UIViewController::connectAction(QObject* control, const std::string& name) {
    // The action is looked up at tap time, so it may be registered before or after loading.
    auto fire = [this, control, name] {
        auto it = actions_.find(name);
        if (it == actions_.end()) {
            QLOG_ERROR("no action %s for %s", name.c_str(),
                       control->objectName().toUtf8().constData());
            return;
        }
        // A copy is called, so the action may replace its own entry in actions_ while it runs.
        auto action = it->second;
        action(control);
    };
    // Objects of neither kind are left unconnected, even when they carry an action.
    if (auto* c = qobject_cast<UIControl*>(control))
        connect(c, &UIControl::touchUpInside, this, fire);
    else if (auto* b = qobject_cast<QAbstractButton*>(control))
        connect(b, &QAbstractButton::clicked, this, fire);
}

bool UIViewController::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends the second press of a quick pair as a double click, so both types must count as
    // presses.
    if (watched == view_ && (event->type() == QEvent::MouseButtonPress ||
                             event->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint at = view_->mapFromGlobal(me->globalPosition().toPoint());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const bool inRow = now - lastPressMs_ <= QApplication::doubleClickInterval() &&
                           (at - lastPressAt_).manhattanLength() <= 20;
        tapCount_ = inRow ? tapCount_ + 1 : 1;
        lastPressMs_ = now;
        lastPressAt_ = at;
        touchesBegan(UITouch{at, tapCount_});
    }
    // The press is only observed; the view still receives it.
    return QObject::eventFilter(watched, event);
}

void UIViewController::presentModalViewController(std::shared_ptr<UIViewController> controller,
                                                  bool animated) {
    if (!controller)
        return;
    // One screen is presented at a time, so the former one is dismissed first, without animation.
    if (modal_)
        dismissModalViewControllerAnimated(false);
    modal_ = std::move(controller);
    modal_->setParentViewController(this);
    // The window is the host, so the presented view also covers bars and neighbours around this
    // screen's view.
    QWidget* host = view()->window();
    QWidget* v = modal_->view();
    v->setParent(host);
    v->setGeometry(host->rect());
    v->show();
    v->raise();
    ModalOverlay::raiseOverlaysAbove(v);
    modal_->viewWillAppear(animated);
    // Held weakly so that a pending completion does not keep a dismissed screen alive.
    std::weak_ptr<UIViewController> weak = modal_;
    QPointer<UIViewController> self(this);
    auto done = [weak, self, animated] {
        if (auto c = weak.lock()) {
            // If the screen was dismissed or replaced before this ran, hiding the views under it
            // would leave them hidden with nothing on top.
            if (self && self->modal_ == c)
                self->hideCoveredViews(c->view());
            c->viewDidAppear(animated);
        }
    };
    if (animated && UIView::areAnimationsEnabled()) {
        auto* anim = new QPropertyAnimation(v, "pos", v);
        anim->setDuration(300);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(QPoint(0, host->height()));
        anim->setEndValue(QPoint(0, 0));
        connect(anim, &QPropertyAnimation::finished, this, done);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
    }
}

void UIViewController::hideCoveredViews(QWidget* modalView) {
    QWidget* host = modalView ? modalView->parentWidget() : nullptr;
    // A view that does not fill its host leaves things visible around it, so nothing is hidden.
    if (!host || modalView->geometry() != host->rect())
        return;
    // Noted before the hiding below, because hiding a widget that holds the focus takes the focus
    // away.
    if (QWidget* focus = QApplication::focusWidget(); focus && !modalView->isAncestorOf(focus))
        focusBeforeModal_ = focus;
    for (QObject* child : host->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Alerts and sheets still up stay, above it.
        if (!w || w == modalView || !w->isVisible() || qobject_cast<ModalOverlay*>(w) ||
            w->isWindow())
            continue;
        // Only widgets visible now are listed, so those hidden for other reasons stay hidden after
        // the dismissal.
        coveredViews_.emplace_back(w);
        w->hide();
    }
}

void UIViewController::showCoveredViews() {
    for (const QPointer<QWidget>& w : coveredViews_)
        if (w)
            w->show();
    coveredViews_.clear();
    // The keyboard goes back where it was, unless an alert or a sheet holds it.
    bool overlayHasIt = false;
    // Walks up from the focused widget to see whether an alert or a sheet contains it.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        overlayHasIt = overlayHasIt || qobject_cast<ModalOverlay*>(w);
    if (!overlayHasIt && focusBeforeModal_ && focusBeforeModal_->isVisible() &&
        focusBeforeModal_->isEnabled())
        focusBeforeModal_->setFocus(Qt::OtherFocusReason);
    focusBeforeModal_ = nullptr;
}

void UIViewController::dismissModalViewControllerAnimated(bool animated) {
    if (!modal_) {
        // A presented screen may dismiss itself: the call passes to its presenter, but only while
        // that one still holds it in modal_.
        if (parent_ && parent_->modal_.get() == this)
            parent_->dismissModalViewControllerAnimated(animated);
        return;
    }
    // Keep the presented screen alive until it has been told it disappeared: this may run
    // inside one of its own callbacks.
    std::shared_ptr<UIViewController> gone = std::move(modal_);
    // modal_ is empty from here on, so a dismissal called again from a callback does not repeat
    // this one. The covered views return before the slide so that they show beneath the leaving
    // view.
    showCoveredViews();
    gone->viewWillDisappear(animated);
    QWidget* v = gone->view();
    // Detaching the view keeps the host from deleting it as a child. The parent link is cleared
    // last, so viewDidDisappear can still reach the navigation controller through it.
    auto finish = [gone, animated] {
        gone->view()->hide();
        gone->view()->setParent(nullptr);
        gone->viewDidDisappear(animated);
        gone->setParentViewController(nullptr);
    };
    // The end position needs a parent's height, so a view without a parent takes the queued path.
    if (animated && UIView::areAnimationsEnabled() && v->parentWidget()) {
        // Owned by this screen, not by the leaving view: deleting the animation drops `finish`
        // and with it the last hold on the leaving screen, whose view must not be the one
        // deleting the animation at that moment.
        auto* anim = new QPropertyAnimation(v, "pos", this);
        anim->setDuration(300);
        anim->setEasingCurve(QEasingCurve::InCubic);
        anim->setStartValue(v->pos());
        anim->setEndValue(QPoint(0, v->parentWidget()->height()));
        connect(anim, &QPropertyAnimation::finished, this, finish);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
    }
}
