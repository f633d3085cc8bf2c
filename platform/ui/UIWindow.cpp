#include "UIWindow.h"

#include "UINavigationController.h"
#include "UIViewController.h"

#include <QPointer>
#include <QShortcut>

namespace {
QPointer<UIWindow> key;
}

UIWindow::UIWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("window");
    setWindowTitle("Quilloras");
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_StyledBackground);
    // Escape and Alt+Left are the back button of the front screen's stack. An alert or sheet
    // up takes these keys itself.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)})
        new QShortcut(keys, this, [this] { backKeyPressed(); });
}

void UIWindow::backKeyPressed() {
    UINavigationController* front = nullptr;
    for (UIViewController* c = root_.get(); c;) {
        auto* nav = dynamic_cast<UINavigationController*>(c);
        if (nav)
            front = nav;
        if (UIViewController* modal = c->modalViewController()) {
            c = modal;
            front = nullptr;
        } else if (nav && nav->topViewController() &&
                   nav->topViewController()->modalViewController()) {
            c = nav->topViewController()->modalViewController();
            front = nullptr;
        } else {
            break;
        }
    }
    if (front)
        front->pressBackButton();
}

UIWindow::~UIWindow() {
    // Views belong to their controllers; take the root's view back before the window goes.
    if (root_ && root_->isViewLoaded())
        root_->view()->setParent(nullptr);
}

UIWindow* UIWindow::keyWindow() {
    return key.data();
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == root_)
        return;
    if (root_ && root_->isViewLoaded()) {
        if (appeared_) {
            root_->viewWillDisappear(false);
            root_->viewDidDisappear(false);
        }
        root_->view()->setParent(nullptr);
    }
    root_ = std::move(controller);
    appeared_ = false;
    if (!root_)
        return;
    QWidget* v = root_->view();
    v->setParent(this);
    v->setGeometry(rect());
    // The root view is the window's bottom layer: alerts and sheets already up stay above it.
    v->lower();
    v->show();
    if (isVisible())
        appear();
}

void UIWindow::makeKeyAndVisible() {
    key = this;
    show();
    raise();
    activateWindow();
    appear();
}

void UIWindow::appear() {
    if (!root_ || appeared_)
        return;
    appeared_ = true;
    root_->viewWillAppear(false);
    std::weak_ptr<UIViewController> weak = root_;
    QMetaObject::invokeMethod(
        this,
        [weak] {
            if (auto c = weak.lock())
                c->viewDidAppear(false);
        },
        Qt::QueuedConnection);
}
