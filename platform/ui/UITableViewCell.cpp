/*
 * Builds, lays out and paints one reusable table row: a picture, a text line and an accessory,
 * with highlight, playing mark and focus or hover ring drawn behind them. Setters that move
 * something run layoutContent, which places the child widgets again; setters that only change the
 * look store a flag and ask for a repaint, which paintEvent turns into pixels. Row pictures from
 * encoded data arrive later through a decoding ticket, so the row picture setters cancel the
 * pending one before they show anything else. prepareForReuse goes through the same setters to
 * empty a cell for its next row.
 */
#include "UITableViewCell.h"

#include "DisplayText.h"
#include "ElidedLabel.h"
#include "FocusRing.h"
#include "UIButton.h"
#include "UIView.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {
// Raised in the constructor and lowered in the destructor, so cells waiting for reuse count as
// well as those in view.
std::atomic<long> liveCells{0};
constexpr int kMargin = 10;
constexpr int kIndentWidth = 10;
// Room the playing row's note takes before the row's picture and text.
constexpr int kPlayingMarkWidth = 16;
} // namespace

// The style is not used. Picture and text labels let mouse events through, so a press on either
// reaches the cell below.
UITableViewCell::UITableViewCell(UITableViewCellStyle, std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)) {
    ++liveCells;
    setObjectName("tableViewCell");
    imageLabel_ = new QLabel(this);
    imageLabel_->setObjectName("cellImage");
    imageLabel_->setAlignment(Qt::AlignCenter);
    imageLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageLabel_->hide();
    textLabel_ = new ElidedLabel(this); // a long entry ends in "…" before the accessory
    textLabel_->setObjectName("cellText");
    textLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    textLabel_->setTextFormat(Qt::PlainText);
    setTextColor(Qt::white);
}

// The decoding callback captures this, so a pending decode is cancelled before the cell goes.
UITableViewCell::~UITableViewCell() {
    PictureDecoder::cancel(decoding_);
    --liveCells;
}

long UITableViewCell::liveCount() {
    return liveCells.load();
}

void UITableViewCell::setText(const std::string& text) {
    textLabel_->setText(displayText(text));
}

// Reads the label back, so this is the text as displayText returned it, not necessarily the string
// given to setText.
std::string UITableViewCell::text() const {
    return textLabel_->text().toStdString();
}

void UITableViewCell::setRowImageNamed(const std::string& resourceName) {
    // The exchange empties the member as it cancels, and this comes before the new image is set so
    // that an earlier row's picture can't replace it afterwards.
    PictureDecoder::cancel(std::exchange(decoding_, nullptr));
    setImage(UIImage::imageNamed(resourceName));
}

void UITableViewCell::setRowImageData(std::span<const std::uint8_t> encoded) {
    // Decoded off the UI thread; until it is, the row shows no picture (a reused cell not the
    // last row's).
    PictureDecoder::cancel(std::exchange(decoding_, nullptr));
    setImage(UIImage());
    decoding_ = PictureDecoder::decodeLater(encoded, this, [this](QImage picture) {
        // The decode is finished, so its ticket is dropped before the picture is shown and later
        // setters have nothing to cancel.
        decoding_.reset();
        setImage(UIImage(std::move(picture)));
    });
}

void UITableViewCell::clearRowImage() {
    PictureDecoder::cancel(std::exchange(decoding_, nullptr));
    setImage(UIImage());
}

// Leaves decoding_ alone: the row picture setters have already cancelled or dropped it. A null
// image hides the label, and layoutContent then gives its room to the text.
void UITableViewCell::setImage(const UIImage& image) {
    image_ = image;
    imageLabel_->setVisible(!image.isNull());
    layoutContent();
}

void UITableViewCell::setAccessoryImageNamed(const std::string& resourceName) {
    auto* view = new QLabel;
    view->setObjectName("accessoryImage");
    view->setAttribute(Qt::WA_TransparentForMouseEvents); // a tap on it selects the row
    const UIImage image = UIImage::imageNamed(resourceName);
    const QSize size = image.isNull() ? QSize(0, 0) : image.size().toSize();
    QPixmap picture = image.pixmapForScale(size, qGuiApp->devicePixelRatio());
    if (resourceName == "arrow.png" && layoutDirection() == Qt::RightToLeft) {
        // The disclosure arrow points the way the row leads, which is to the left in a
        // language read right to left; other pictures are drawn as they are.
        const qreal ratio = picture.devicePixelRatio();
        picture = QPixmap::fromImage(picture.toImage().mirrored(true, false));
        // Set again after the trip through QImage, so the arrow keeps its logical size on a
        // high-density screen.
        picture.setDevicePixelRatio(ratio);
    }
    view->setPixmap(picture);
    view->setFixedSize(size);
    setAccessoryView(view);
}

void UITableViewCell::clearAccessory() {
    setAccessoryView(nullptr);
    accessoryType_ = UITableViewCellAccessoryType::None;
}

// The previous view is deleted at once, so no pointer to it may be used after this call; passing
// the view already held keeps it.
void UITableViewCell::setAccessoryView(QWidget* view) {
    if (accessoryView_ && accessoryView_ != view)
        delete accessoryView_.data();
    accessoryView_ = view;
    if (view) {
        // setParent hides a widget, so show must follow it.
        view->setParent(this);
        view->show();
    }
    layoutContent();
}

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type) {
    accessoryType_ = type;
    switch (type) {
    case UITableViewCellAccessoryType::None:
        setAccessoryView(nullptr);
        break;
    case UITableViewCellAccessoryType::DisclosureIndicator:
        setAccessoryImageNamed("arrow.png");
        break;
    case UITableViewCellAccessoryType::DetailDisclosureButton: {
        auto* button = new UIButton;
        button->setObjectName("detailDisclosureButton");
        button->setImage(UIImage::imageNamed("arrow.png"), UIControlState::Normal);
        button->setFixedSize(30, 30);
        connect(button, &UIButton::clicked, this, &UITableViewCell::accessoryButtonTapped);
        setAccessoryView(button);
        accessoryType_ = type;
        break;
    }
    }
}

void UITableViewCell::setTextColor(const QColor& color) {
    // A reused cell usually keeps its colour: only a change touches the palette.
    if (textLabel_->property("textColor").value<QColor>() == color)
        return;
    textLabel_->setProperty("textColor", color);
    QPalette p = textLabel_->palette();
    // All three groups get the colour, so the text looks the same in an inactive window or a
    // disabled table.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::WindowText, color);
    textLabel_->setPalette(p);
}

void UITableViewCell::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void UITableViewCell::setHighlighted(bool highlighted) {
    // Style None turns a request to highlight into one to clear, so such a row can still lose a
    // highlight but not gain one.
    if (selectionStyle_ == UITableViewCellSelectionStyle::None)
        highlighted = false;
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    update();
}

void UITableViewCell::setPressed(bool pressed) {
    if (pressed_ == pressed)
        return;
    pressed_ = pressed;
    update();
}

void UITableViewCell::setCurrent(bool current) {
    if (current_ == current)
        return;
    current_ = current;
    update();
}

void UITableViewCell::setPlaying(bool playing) {
    if (playing_ == playing)
        return;
    // Set before the event below goes out, because the accessible name is built from isPlaying().
    playing_ = playing;
    layoutContent();
    update();
    // A screen reader hears the change on the row it is on.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void UITableViewCell::setIndentationLevel(int level) {
    indentationLevel_ = std::max(0, level);
    layoutContent();
}

// Clearing the picture also cancels its decoding, so the old row's picture can't land on the new
// row. Text colour, background and selection style carry over to the next row.
void UITableViewCell::prepareForReuse() {
    setHighlighted(false);
    setCurrent(false);
    setPlaying(false);
    textLabel_->clear();
    clearRowImage();
    clearAccessory();
    setIndentationLevel(0);
}

void UITableViewCell::resizeEvent(QResizeEvent*) {
    layoutContent();
}

// Works inwards from both ends: x moves past indent, mark and picture, right moves back past the
// accessory, and the text gets what is left. At 320 by 44 with an 84 by 84 picture and a 30 by 30
// accessory, the picture is 42 square at x 10, the accessory is at 280, and the text runs from 62
// to 275.
void UITableViewCell::layoutContent() {
    int x = kMargin + indentationLevel_ * kIndentWidth;
    if (playing_)
        x += kPlayingMarkWidth;
    const int h = height();
    if (!image_.isNull()) {
        // The picture fills the row's height at most, keeping its aspect.
        QSizeF s = image_.size();
        // Leaves a pixel above and below the picture; the minimum of 1 keeps the box valid while
        // the row has no height yet. Pictures are only shrunk: 100 by 50 in a 44 pixel row becomes
        // 42 by 21, while a smaller one keeps its size.
        const QSizeF box(std::max(1, h - 2), std::max(1, h - 2));
        if (s.width() > box.width() || s.height() > box.height())
            s.scale(box, Qt::KeepAspectRatio);
        const QSize size = s.toSize();
        // As many of the picture's own pixels as the screen shows: sharp at scale 2 too.
        imageLabel_->setPixmap(image_.pixmapForScale(size, devicePixelRatioF()));
        UIView::setFrame(imageLabel_,
                         QRect(x, (h - size.height()) / 2, size.width(), size.height()));
        x += size.width() + kMargin;
    }
    int right = width() - kMargin;
    if (accessoryView_) {
        const QSize s =
            accessoryView_->size().isEmpty() ? accessoryView_->sizeHint() : accessoryView_->size();
        right -= s.width();
        UIView::setFrame(accessoryView_, QRect(right, (h - s.height()) / 2, s.width(), s.height()));
        right -= kMargin / 2;
    }
    // In a row too narrow for picture and accessory the text width stops at 0 instead of going
    // negative.
    UIView::setFrame(textLabel_, QRect(x, 0, std::max(0, right - x), h));
}

void UITableViewCell::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    update();
}

void UITableViewCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    update();
}

// Paint order matters: the fill covers the whole row, so the separator, playing mark and rings
// come after it, with the current row's ring last.
void UITableViewCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), highlighted_ || pressed_ ? QColor(0x1f, 0x5f, 0xd1) : background_);
    // Separator line along the bottom, as in the toolkit's plain tables.
    p.setPen(QColor(0x3a, 0x3a, 0x3a));
    p.drawLine(0, height() - 1, width(), height() - 1);
    if (playing_) {
        // A bar down the leading edge and a note beside it, in a green that stands out on the
        // dark rows and on the highlight alike.
        const QColor mark(0x3d, 0xdc, 0x84);
        // One pixel short of the row's height, so the bar doesn't cover the separator.
        p.fillRect(UIView::visualFrame(this, QRect(0, 0, 4, height() - 1)), mark);
        p.setPen(mark);
        QFont f = font();
        // Half the row's height, held between 10 and 18 pixels: a 44 pixel row gets 18, a 30 pixel
        // row 15.
        f.setPixelSize(std::max(10, std::min(18, height() / 2)));
        p.setFont(f);
        p.drawText(UIView::visualFrame(this, QRect(6, 0, kPlayingMarkWidth, height() - 1)),
                   Qt::AlignCenter, QString(QChar(0x266A)));
    }
    // The hover ring gives way to the highlight, the press and the current row's ring, which takes
    // the same place.
    if (hovered_ && !highlighted_ && !pressed_ && !current_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(FocusRing::hoverColor(), FocusRing::kWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
    if (current_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(FocusRing::color(), FocusRing::kWidth));
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
}
