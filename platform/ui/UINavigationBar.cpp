#include "UINavigationBar.h"

#include "DisplayText.h"
#include "UINavigationItem.h"
#include "UIView.h"

#include <QStyle>

#include <algorithm>

UINavigationBar::UINavigationBar(QWidget* parent) : QWidget(parent) {
    setObjectName("navigationBar");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    title_ = new ElidedLabel(this);
    title_->setObjectName("navigationTitle");
    title_->setTextFormat(Qt::PlainText); // titles come from the server: never markup
    title_->setAlignment(Qt::AlignCenter);
    backButton_ = new ElidedButton(this);
    backButton_->setObjectName("navigationBackButton");
    leftButton_ = new ElidedButton(this);
    leftButton_->setObjectName("navigationLeftButton");
    rightButton_ = new ElidedButton(this);
    rightButton_->setObjectName("navigationRightButton");
    for (QPushButton* b : {backButton_, leftButton_, rightButton_}) {
        b->setFocusPolicy(Qt::TabFocus); // reached by Tab; a tap leaves no frame on it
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
    QPalette p = palette();
    p.setColor(QPalette::Window, color); // AppStyle paints the bar in it
    setPalette(p);
    update();
}

void UINavigationBar::refresh() {
    title_->setText(item_ ? displayText(item_->title()) : QString());
    UIBarButtonItem* left = item_ ? item_->leftBarButtonItem() : nullptr;
    UIBarButtonItem* right = item_ ? item_->rightBarButtonItem() : nullptr;

    const bool showBack = item_ && canGoBack_ && !left && !item_->hidesBackButton();
    backButton_->setVisible(showBack);
    if (showBack) {
        // The title is set by layoutButtons, which knows how much room there is for it.
        backButton_->setAccessibleName(backTitle_.empty() ? tr("Back") : displayText(backTitle_));
        backButton_->setEnabled(item_->backBarButtonItem()->isEnabled());
    }
    leftButton_->setVisible(left != nullptr);
    if (left) {
        leftButton_->setText(displayText(left->title()));
        leftButton_->setEnabled(left->isEnabled());
    }
    rightButton_->setVisible(right != nullptr);
    if (right) {
        rightButton_->setText(displayText(right->title()));
        rightButton_->setEnabled(right->isEnabled());
        const bool done = right->style() == UIBarButtonItemStyle::Done;
        rightButton_->setProperty("done", done);
        rightButton_->update();
    }
    layoutButtons();
}

void UINavigationBar::resizeEvent(QResizeEvent*) {
    layoutButtons();
}

void UINavigationBar::layoutButtons() {
    constexpr int kMargin = 5;   // from the bar's ends
    constexpr int kGap = 6;      // between a button and the title
    constexpr int kPadding = 20; // a button's padding and border, from AppStyle
    constexpr int kMinButton = 50;
    constexpr int kMaxButton = 110;
    constexpr int kButtonHeight = 30;
    // How far the title may leave the middle of the bar to keep the back button's title whole.
    constexpr int kTitleShift = 16;
    const int y = (height() - kButtonHeight) / 2;
    // The style's fonts are known only once the widgets are polished.
    ensurePolished();
    for (QWidget* w :
         std::initializer_list<QWidget*>{title_, backButton_, leftButton_, rightButton_})
        w->ensurePolished();
    auto natural = [&](QPushButton* b, const QString& text) {
        return std::max(kMinButton, b->fontMetrics().horizontalAdvance(text) + kPadding);
    };
    const int titleWidth = title_->fontMetrics().horizontalAdvance(title_->text()) + 2;

    // isHidden, not isVisible: the bar lays itself out before it is first shown too.
    int leftWidth = 0;
    int rightWidth = 0;
    if (!rightButton_->isHidden()) {
        rightWidth = std::min(kMaxButton, natural(rightButton_, rightButton_->text()));
        UIView::setFrame(rightButton_,
                         QRect(width() - kMargin - rightWidth, y, rightWidth, kButtonHeight));
    }
    if (!leftButton_->isHidden()) {
        leftWidth = std::min(kMaxButton, natural(leftButton_, leftButton_->text()));
        UIView::setFrame(leftButton_, QRect(kMargin, y, leftWidth, kButtonHeight));
    } else if (!backButton_->isHidden()) {
        // The back button takes what the title leaves it, up to two fifths of the bar: its
        // title whole if it fits, shortened if enough of it still shows, and otherwise just
        // "Back", as handsets do.
        const QString back = tr("Back");
        const QString full = backTitle_.empty() ? back : displayText(backTitle_);
        const int rightSide = rightWidth > 0 ? kMargin + rightWidth + kGap : kMargin + kGap;
        const int room =
            std::min({width() * 2 / 5, (width() - titleWidth) / 2 + kTitleShift - kMargin - kGap,
                      width() - rightSide - titleWidth - kGap - kMargin});
        const int wanted = natural(backButton_, full);
        const int leastElided = natural(backButton_, full.left(4) + QChar(0x2026));
        if (wanted <= room) {
            backButton_->setText(full);
            leftWidth = wanted;
        } else if (room >= leastElided && room > natural(backButton_, back)) {
            backButton_->setText(full); // drawn shortened to the width it gets
            leftWidth = room;
        } else {
            backButton_->setText(back);
            leftWidth = natural(backButton_, back);
        }
        UIView::setFrame(backButton_, QRect(kMargin, y, leftWidth, kButtonHeight));
    }

    // Worked out left to right; setFrame mirrors each frame in a language read right to left,
    // where the back button stands at the right end.
    // The title is centred on the bar when it fits there, else moved as little as it takes
    // into the room between the buttons; when even that room is too small it is shortened and
    // centred, as far from each end as the wider side needs.
    const int left = leftWidth > 0 ? kMargin + leftWidth + kGap : kMargin + kGap;
    const int right = rightWidth > 0 ? kMargin + rightWidth + kGap : kMargin + kGap;
    if (titleWidth <= width() - left - right) {
        const int x = std::clamp((width() - titleWidth) / 2, left, width() - right - titleWidth);
        UIView::setFrame(title_, QRect(x, 0, titleWidth, height()));
    } else {
        const int side = std::max(left, right);
        UIView::setFrame(title_, QRect(side, 0, std::max(0, width() - 2 * side), height()));
    }
}
