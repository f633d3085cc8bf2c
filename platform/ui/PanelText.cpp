/*
 * Lays out the texts of a panel and decides whether they fit or must scroll. addLabel() collects
 * labels in a box without a parent, and place() later measures them, hands the box to the panel or
 * to a scroll area, and returns the height needed. The labels must be added before place(), which
 * computes fixed sizes from those present. breakingLongWords() prepares each text for the width
 * being tried, so it runs again when the scroll bar narrows the column.
 */
#include "PanelText.h"

#include "ModalOverlay.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Rows of ground above and below every text, so that no descender or accent meets an edge.
constexpr int kTextPadding = 4;
} // namespace

QString breakingLongWords(const QString& text, const QLabel& label, int width) {
    constexpr QChar kBreak(0x200B); // zero width space
    const QFontMetrics metrics = label.fontMetrics();
    QString out;
    const QStringList words = text.split(' ');
    for (qsizetype w = 0; w < words.size(); ++w) {
        if (w > 0)
            out += ' ';
        const QString& word = words[w];
        if (metrics.horizontalAdvance(word) <= width) {
            out += word;
            continue;
        }
        QString piece;
        // Writes out the piece gathered so far and empties it. It also runs after the loop, for
        // the tail behind the last separator.
        auto flush = [&] {
            if (metrics.horizontalAdvance(piece) > width) {
                for (qsizetype i = 0; i < piece.size(); ++i) {
                    // Never between the two halves of a character outside the basic plane.
                    if (i > 0 && !piece[i].isLowSurrogate())
                        out += kBreak;
                    out += piece[i];
                }
            } else {
                out += piece;
            }
            piece.clear();
        };
        for (const QChar c : word) {
            piece += c;
            if (c == '.' || c == '@' || c == '/' || c == '-' || c == '_') {
                flush();
                out += kBreak;
            }
        }
        flush();
    }
    return out;
}

PanelText::PanelText(int width) : width_(width), box_(new QWidget), labels_(new QVBoxLayout(box_)) {
    box_->setObjectName("alertTexts");
    labels_->setContentsMargins(0, 0, 0, 0);
    labels_->setSpacing(10);
}

PanelText::~PanelText() {
    // A parent means that place() has handed the box over, and deleting it here would take the
    // labels out of a live panel.
    if (!box_->parent())
        delete box_;
}

QLabel* PanelText::addLabel(const char* name, const QString& text) {
    auto* label = new QLabel(box_);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
    label->ensurePolished(); // the style's font, to measure with
    // The untouched text is kept beside the shown one, because layOut() may run twice, and breaks
    // made for the first width must not pile up in the second.
    label->setProperty("panelText", text);
    labels_->addWidget(label);
    return label;
}

int PanelText::place(QWidget* panel, QVBoxLayout* column, int maxHeight, ModalOverlay* overlay) {
    // The labels at a width: their words broken for it, and the height they then take.
    auto layOut = [&](int width) {
        // Spacing lies between labels only: three labels add two gaps, and no labels add none,
        // which is why count - 1 is held at 0 or more.
        int height = 0, count = 0;
        for (QLabel* label : box_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            const int inner = width - 2 * kTextPadding;
            label->setText(
                breakingLongWords(label->property("panelText").toString(), *label, inner));
            label->setFixedWidth(width);
            height += label->heightForWidth(width);
            ++count;
        }
        return height + labels_->spacing() * std::max(0, count - 1);
    };
    const QMargins m = column->contentsMargins();
    int rest = m.top() + m.bottom();
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        rest += item->widget() || item->layout() ? item->sizeHint().height() : 0;
        // One gap for each item already there is right, since the texts go in above them as one
        // more item.
        rest += column->spacing();
    }
    const int textHeight = layOut(width_);
    if (rest + textHeight <= maxHeight) {
        box_->setParent(panel);
        box_->setFixedHeight(textHeight);
        column->insertWidget(0, box_);
        return rest + textHeight;
    }

    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName("alertScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // The panel's own ground shows through.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    scroll->setPalette(clear);
    scroll->viewport()->setAutoFillBackground(false);
    box_->setAutoFillBackground(false);
    // The bar is permanently shown and takes its width from the texts, so they are measured anew
    // for the narrower column; the first height would cut off lines that now wrap.
    const int bar = scroll->verticalScrollBar()->sizeHint().width() + 4;
    const int height = layOut(width_ - bar);
    box_->setFixedSize(width_ - bar, height);
    scroll->setWidget(box_);
    // At least 40 high, even when the rest leaves less: with maxHeight 300 and rest 280 the texts
    // get 40 and the result is 320.
    const int shown = std::max(40, maxHeight - rest);
    scroll->setFixedSize(width_, shown);
    column->insertWidget(0, scroll);
    if (overlay)
        overlay->setScrollArea(scroll);
    return rest + shown;
}
