#include "UINavigationBar.h"

#include "UINavigationItem.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

UINavigationBar::UINavigationBar(QWidget* parent) : QWidget(parent) {
    setObjectName("navigationBar");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    title_ = new QLabel(this);
    title_->setObjectName("navigationTitle");
    title_->setTextFormat(Qt::PlainText); // titles come from the server: never markup
    title_->setAlignment(Qt::AlignCenter);
    backButton_ = new QPushButton(this);
    backButton_->setObjectName("navigationBackButton");
    leftButton_ = new QPushButton(this);
    leftButton_->setObjectName("navigationLeftButton");
    rightButton_ = new QPushButton(this);
    rightButton_->setObjectName("navigationRightButton");
    for (QPushButton* b : {backButton_, leftButton_, rightButton_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
    }
    connect(backButton_, &QPushButton::clicked, this, [this] {
        if (item_ && item_->backBarButtonItem()->isEnabled() && back_)
            back_();
    });
    connect(leftButton_, &QPushButton::clicked, this, [this] {
        if (item_ && item_->leftBarButtonItem())
            item_->leftBarButtonItem()->trigger();
    });
    connect(rightButton_, &QPushButton::clicked, this, [this] {
        if (item_ && item_->rightBarButtonItem())
            item_->rightBarButtonItem()->trigger();
    });
}

void UINavigationBar::showItem(UINavigationItem* item, const std::string& backTitle,
                               bool canGoBack) {
    if (item_)
        item_->disconnect(this);
    item_ = item;
    backTitle_ = backTitle;
    canGoBack_ = canGoBack;
    if (item_)
        connect(item_, &UINavigationItem::changed, this, &UINavigationBar::refresh);
    refresh();
}

void UINavigationBar::setTintColor(const QColor& color) {
    tint_ = color;
    setStyleSheet(QString("#navigationBar { background-color: %1; }").arg(color.name()));
}

void UINavigationBar::refresh() {
    title_->setText(item_ ? QString::fromStdString(item_->title()) : QString());
    UIBarButtonItem* left = item_ ? item_->leftBarButtonItem() : nullptr;
    UIBarButtonItem* right = item_ ? item_->rightBarButtonItem() : nullptr;

    const bool showBack = item_ && canGoBack_ && !left && !item_->hidesBackButton();
    backButton_->setVisible(showBack);
    if (showBack) {
        backButton_->setText(QString::fromStdString(backTitle_.empty() ? "Back" : backTitle_));
        backButton_->setEnabled(item_->backBarButtonItem()->isEnabled());
    }
    leftButton_->setVisible(left != nullptr);
    if (left) {
        leftButton_->setText(QString::fromStdString(left->title()));
        leftButton_->setEnabled(left->isEnabled());
    }
    rightButton_->setVisible(right != nullptr);
    if (right) {
        rightButton_->setText(QString::fromStdString(right->title()));
        rightButton_->setEnabled(right->isEnabled());
        const bool done = right->style() == UIBarButtonItemStyle::Done;
        rightButton_->setProperty("done", done);
        rightButton_->style()->unpolish(rightButton_);
        rightButton_->style()->polish(rightButton_);
    }
    layoutButtons();
}

void UINavigationBar::resizeEvent(QResizeEvent*) {
    layoutButtons();
}

void UINavigationBar::layoutButtons() {
    const int margin = 5;
    const int h = 30;
    const int y = (height() - h) / 2;
    auto fit = [&](QPushButton* b) {
        return std::clamp(b->fontMetrics().horizontalAdvance(b->text()) + 20, 50, 110);
    };
    int leftWidth = 0;
    int rightWidth = 0;
    if (backButton_->isVisible()) {
        leftWidth = fit(backButton_);
        backButton_->setGeometry(margin, y, leftWidth, h);
    }
    if (leftButton_->isVisible()) {
        leftWidth = fit(leftButton_);
        leftButton_->setGeometry(margin, y, leftWidth, h);
    }
    if (rightButton_->isVisible()) {
        rightWidth = fit(rightButton_);
        rightButton_->setGeometry(width() - margin - rightWidth, y, rightWidth, h);
    }
    // The title stays centred on the bar, narrowed symmetrically by the wider button.
    const int side = std::max(leftWidth, rightWidth) + 2 * margin;
    title_->setGeometry(side, 0, std::max(0, width() - 2 * side), height());
}
