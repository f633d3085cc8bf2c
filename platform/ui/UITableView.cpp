/*
 * Shows a data source's rows in a scrolling viewport, placing cells only for the rows in view.
 * reloadData() fixes every row's height and builds a flat list of rows with their tops;
 * layoutCells() finds the rows in view by binary search, parks the cells that left and asks the
 * data source for the missing ones. Mouse, keyboard and code all scroll by moving the scroll bar,
 * whose change ends in layoutCells(). The keyboard's current row is stored as an index path, since
 * its cell may be recycled. Taps and keys both choose a row through activateRow().
 */
#include "UITableView.h"

#include "UIView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Used for delegates that do not size rows themselves. An override may return 0 to hide a row: it
// then gets no cell and the keyboard steps over it.
double UITableViewDelegate::tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                             const IndexPath&) {
    return tableView.rowHeight();
}

UITableView::UITableView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName("tableView");
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
}

UITableView::~UITableView() {
    // Cells are children of the viewport and go with it; nothing else to release.
    dataSource_ = nullptr;
    delegate_ = nullptr;
}

// Only stores the pointer. The rows follow at the next reloadData(), or at the first show when
// nothing has been loaded yet.
void UITableView::setDataSource(UITableViewDataSource* dataSource) {
    dataSource_ = dataSource;
}
void UITableView::setDelegate(UITableViewDelegate* delegate) {
    delegate_ = delegate;
}

int UITableView::numberOfRowsInSection(int section) const {
    return section >= 0 && section < numberOfSections() ? rowCounts_[section] : 0;
}

int UITableView::flatIndex(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 ||
        ip.row >= rowCounts_[ip.section])
        return -1;
    // With sections of 3 and 2 rows sectionStart_ is 0, 3, so section 1, row 1 is flat index 4.
    // The check above makes -1 the answer for a path that does not exist, which callers use as
    // their validity test.
    return sectionStart_[ip.section] + ip.row;
}

void UITableView::reloadData() {
    loaded_ = true;
    // Parked before the data source is asked again, so that the cells now shown can be dequeued
    // and filled with the new content.
    for (auto& [ip, cell] : visible_)
        enqueue(cell);
    visible_.clear();
    rebuildGeometry();
    // Needed even though updateScrollRange() can trigger a layout: that happens only when the new
    // range forces the offset to move.
    layoutCells();
}

void UITableView::rebuildGeometry() {
    rowCounts_.clear();
    sectionStart_.clear();
    rows_.clear();
    totalHeight_ = 0;
    const std::optional<IndexPath> current = currentRow_;
    currentRow_.reset();
    if (dataSource_) {
        const int sections = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
        for (int s = 0; s < sections; ++s) {
            sectionStart_.push_back(static_cast<int>(rows_.size()));
            const int count = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
            rowCounts_.push_back(count);
            for (int r = 0; r < count; ++r) {
                const IndexPath ip{s, r};
                const double h =
                    delegate_ ? delegate_->tableViewHeightForRowAtIndexPath(*this, ip) : rowHeight_;
                // Heights become whole pixels here, and negative ones 0, so tops and bottoms never
                // decrease down the list. The binary searches over rows_ rely on that order.
                const int px = std::max(0, static_cast<int>(std::lround(h)));
                rows_.push_back(Row{ip, totalHeight_, px});
                totalHeight_ += px;
            }
        }
    }
    if (current && flatIndex(*current) >= 0)
        currentRow_ = current; // the same row stays current when it is still there
    updateScrollRange();
}

void UITableView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // 20 rows of 44 px with a bottom inset of 50 in a 480 px view give 880 + 50 - 480 = 450.
    // Content shorter than the view gives 0, so it cannot scroll.
    bar->setRange(0, std::max(0, totalHeight_ + insetBottom_ - viewport()->height()));
}

void UITableView::setContentInsetBottom(int inset) {
    insetBottom_ = std::max(0, inset);
    updateScrollRange();
}

int UITableView::contentOffset() const {
    return verticalScrollBar()->value();
}

void UITableView::setContentOffset(int y, bool animated) {
    QScrollBar* bar = verticalScrollBar();
    y = std::clamp(y, bar->minimum(), bar->maximum());
    // A running animation would go on writing its own values to the bar and undo the new offset,
    // so it stops before either path.
    if (scrollAnimation_)
        scrollAnimation_->stop();
    if (!animated || !UIView::areAnimationsEnabled()) {
        bar->setValue(y);
        return;
    }
    auto* anim = new QPropertyAnimation(bar, "value", this);
    scrollAnimation_ = anim;
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(y);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Parks a cell under its identifier for a later dequeue. It stays a hidden child of the viewport,
// which still owns it.
void UITableView::enqueue(UITableViewCell* cell) {
    cell->hide();
    cell->prepareForReuse();
    reuse_[cell->reuseIdentifier()].push_back(cell);
}

std::unique_ptr<UITableViewCell>
UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty())
        return nullptr;
    UITableViewCell* cell = it->second.back();
    it->second.pop_back();
    // Qt deletes a parent's children, so a cell that kept the viewport as parent would have two
    // owners once it is in the unique_ptr.
    cell->setParent(nullptr); // the caller owns it until it hands it back
    return std::unique_ptr<UITableViewCell>(cell);
}

void UITableView::layoutCells() {
    // Calls to the data source below may move the scroll bar and so come back here; the nested
    // call returns at once and leaves visible_ to the outer one.
    if (layingOut_)
        return;
    layingOut_ = true;
    const int top = contentOffset();
    const int bottom = top + viewport()->height();
    const int width = viewport()->width();

    // First row whose bottom is below the top of the view.
    auto first = std::upper_bound(rows_.begin(), rows_.end(), top,
                                  [](int y, const Row& r) { return y < r.top + r.height; });
    // Moves the cells still in view over to keep, so what remains in visible_ is exactly what
    // scrolled out. Those are parked before new cells are requested, which lets a row scrolling in
    // take the cell of one that just scrolled out.
    std::map<IndexPath, UITableViewCell*> keep;
    for (auto it = first; it != rows_.end() && it->top < bottom; ++it) {
        if (it->height == 0)
            continue;
        auto found = visible_.find(it->indexPath);
        if (found != visible_.end()) {
            keep.emplace(*found);
            visible_.erase(found);
        }
    }
    for (auto& [ip, cell] : visible_)
        enqueue(cell);
    visible_ = std::move(keep);

    for (auto it = first; it != rows_.end() && it->top < bottom; ++it) {
        if (it->height == 0)
            continue;
        UITableViewCell* cell = nullptr;
        auto found = visible_.find(it->indexPath);
        if (found != visible_.end()) {
            cell = found->second;
        } else if (dataSource_) {
            std::unique_ptr<UITableViewCell> made =
                dataSource_->tableViewCellForRowAtIndexPath(*this, it->indexPath);
            // A row whose data source returns no cell stays blank and is asked for again at the
            // next layout.
            if (!made)
                continue;
            cell = made.release();
            cell->setParent(viewport());
            // A recycled cell still carries the connection from its earlier use; without this one
            // tap would be reported several times. The handler looks the row up when tapped,
            // because the cell may show another row by then.
            disconnect(cell, &UITableViewCell::accessoryButtonTapped, this, nullptr);
            connect(cell, &UITableViewCell::accessoryButtonTapped, this, [this, cell] {
                for (auto& [where, shown] : visible_)
                    if (shown == cell) {
                        if (delegate_)
                            delegate_->tableViewAccessoryButtonTappedForRowWithIndexPath(*this,
                                                                                         where);
                        return;
                    }
            });
            visible_[it->indexPath] = cell;
        }
        if (!cell)
            continue;
        // Rows are stored in content coordinates; taking off the offset gives the viewport
        // position. A row at 440 with offset 400 is placed at y 40.
        cell->setGeometry(0, it->top - top, width, it->height);
        showCurrent(cell, it->indexPath);
        cell->show();
    }
    layingOut_ = false;
}

std::size_t UITableView::cellCount() const {
    std::size_t n = visible_.size();
    for (auto& [id, cells] : reuse_)
        n += cells.size();
    return n;
}

std::optional<IndexPath> UITableView::indexPathForCell(const UITableViewCell* cell) const {
    for (auto& [ip, shown] : visible_)
        if (shown == cell)
            return ip;
    return std::nullopt;
}

void UITableView::setCurrentRow(const IndexPath& ip) {
    if (flatIndex(ip) < 0)
        return;
    const std::optional<IndexPath> before = currentRow_;
    currentRow_ = ip;
    // Scrolled without animation and before the cell lookup: a row out of view has no cell until
    // the layout that this scroll sets off.
    scrollToRowAtIndexPath(ip, UITableViewScrollPosition::None, false);
    if (before && before != ip)
        if (auto* old = cellForRowAtIndexPath(*before))
            showCurrent(old, *before);
    UITableViewCell* cell = cellForRowAtIndexPath(ip);
    if (!cell)
        return;
    showCurrent(cell, ip);
    if (hasFocus() && QAccessible::isActive()) {
        // A screen reader follows the keyboard from row to row.
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void UITableView::showCurrent(UITableViewCell* cell, const IndexPath& ip) {
    // The frame needs all three: the keyboard in use, focus on the table itself and the matching
    // row. Whoever changes one of them has to call this again for the cells on screen.
    cell->setCurrent(keyboardUsed_ && hasFocus() && currentRow_ == ip);
    if (QWidget* accessory = cell->accessoryView();
        accessory && !accessory->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        // Reached from its row (Right or Tab), not as a stop of its own in the focus chain.
        accessory->setFocusPolicy(Qt::NoFocus);
        // Routes the accessory's keys through eventFilter(). Repeating it on each layout does no
        // harm, as Qt keeps a filter object installed once.
        accessory->installEventFilter(this);
    }
}

int UITableView::shownRowFrom(int from, int step) const {
    const int total = totalRowCount();
    // Rows of height 0 are passed over. When no shown row is found the start comes back: -1 or the
    // row count for callers that start outside the list, which they must check before indexing
    // rows_.
    int found = from;
    for (int i = from + step, moved = 0; i >= 0 && i < total; i += (step > 0 ? 1 : -1)) {
        if (rows_[i].height == 0)
            continue;
        found = i;
        if (++moved >= std::abs(step))
            break;
    }
    return found;
}

QWidget* UITableView::currentAccessory() const {
    UITableViewCell* cell = currentRow_ ? cellForRowAtIndexPath(*currentRow_) : nullptr;
    QWidget* accessory = cell ? cell->accessoryView() : nullptr;
    if (!accessory || !accessory->isVisible() || !accessory->isEnabled() ||
        accessory->testAttribute(Qt::WA_TransparentForMouseEvents))
        return nullptr;
    return accessory;
}

void UITableView::keyPressEvent(QKeyEvent* event) {
    const int total = totalRowCount();
    if (total == 0 || event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int current = currentRow_ ? flatIndex(*currentRow_) : -1;
    const int rowHeight = current >= 0 && rows_[current].height > 0 ? rows_[current].height
                                                                    : static_cast<int>(rowHeight_);
    // Derived from the current row's height: a 480 px view of 44 px rows gives 480 / 44 - 1 = 9.
    // The inner max guards against dividing by 0, the outer one keeps at least 1.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight) - 1);
    int target = -1;
    const bool wasUsed = keyboardUsed_;
    // Set before the row moves, because showCurrent() reads it to draw the frame. The default case
    // puts the old value back, so a key the table does not handle brings up no frame.
    keyboardUsed_ = true;
    switch (event->key()) {
    case Qt::Key_Down:
        target = current < 0 ? shownRowFrom(-1, 1) : shownRowFrom(current, 1);
        break;
    case Qt::Key_Up:
        target = current < 0 ? shownRowFrom(-1, 1) : shownRowFrom(current, -1);
        break;
    case Qt::Key_PageDown:
        target = shownRowFrom(std::max(current, 0), page);
        break;
    case Qt::Key_PageUp:
        target = shownRowFrom(std::max(current, 0), -page);
        break;
    case Qt::Key_Home:
        target = shownRowFrom(-1, 1);
        break;
    case Qt::Key_End:
        target = shownRowFrom(total, -1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (currentRow_)
            activateRow(*currentRow_);
        event->accept();
        return;
    case Qt::Key_Right:
        if (QWidget* accessory = currentAccessory()) {
            accessory->setFocus(Qt::TabFocusReason);
            event->accept();
            return;
        }
        break;
    default:
        keyboardUsed_ = wasUsed;
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The target is -1 when Right finds no accessory, and outside the list when no row is shown.
    // The key is still accepted, so it does not travel on to the parent.
    if (target >= 0 && target < total)
        setCurrentRow(rows_[target].indexPath);
    event->accept();
}

void UITableView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Focus that arrives by Tab counts as keyboard use and shows the frame at once; focus from a
    // click does not.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        keyboardUsed_ = true;
    if (keyboardUsed_ && !currentRow_ && totalRowCount() > 0) {
        const int first = shownRowFrom(-1, 1);
        if (first >= 0 && first < totalRowCount())
            currentRow_ = rows_[first].indexPath;
    }
    // Run even though the row is unchanged: it brings the row back into view, draws its frame and
    // tells a screen reader where the focus is.
    if (currentRow_)
        setCurrentRow(*currentRow_);
}

void UITableView::refreshCurrent() {
    for (auto& [ip, cell] : visible_)
        showCurrent(cell, ip);
}

void UITableView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Focus is gone by now, so this takes the frame off the current row, also when the focus only
    // went to that row's accessory.
    refreshCurrent();
}

bool UITableView::focusNextPrevChild(bool next) {
    // Tab from the table goes to the current row's accessory first; from there (or without
    // one) on along the window's focus chain, where accessories are no stops of their own.
    if (next && hasFocus())
        if (QWidget* accessory = currentAccessory()) {
            accessory->setFocus(Qt::TabFocusReason);
            return true;
        }
    // A child widget hands its Tab request up to its parents, so this also runs while the
    // accessory has the focus; Shift+Tab then returns to the row instead of leaving the table.
    if (!next && currentAccessory() && currentAccessory()->hasFocus()) {
        setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool UITableView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == currentAccessory()) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Left:
            setFocus(Qt::BacktabFocusReason);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The table takes the focus back before handling the key, as the frame on the new row
            // is drawn only while the table has it.
            setFocus(Qt::BacktabFocusReason);
            keyPressEvent(key);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return clicks an accessory that is a button; any other kind gets the key itself.
            if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
                button->click();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void UITableView::activateRow(const IndexPath& ip) {
    if (flatIndex(ip) < 0)
        return;
    emit rowTapped(ip);
    if (delegate_)
        delegate_->tableViewDidSelectRowAtIndexPath(*this, ip);
}

// Null for a row that is out of view, has height 0 or got no cell from the data source, so callers
// have to check.
UITableViewCell* UITableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<UITableViewCell*> UITableView::visibleCells() const {
    std::vector<UITableViewCell*> cells;
    for (auto& [ip, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (auto& [ip, cell] : visible_)
        paths.push_back(ip);
    return paths;
}

std::optional<IndexPath> UITableView::indexPathForRowAtPoint(QPoint p) const {
    // The point is in viewport coordinates. With 44 px rows and offset 100, a point at y 40 is
    // content y 140, which lies in row 3 (132 to 175). Points above the first row or below the
    // last give no row.
    const int y = p.y() + contentOffset();
    auto it = std::upper_bound(rows_.begin(), rows_.end(), y,
                               [](int v, const Row& r) { return v < r.top + r.height; });
    if (it == rows_.end() || y < it->top)
        return std::nullopt;
    return it->indexPath;
}

QRect UITableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    const int i = flatIndex(ip);
    if (i < 0)
        return {};
    // In content coordinates: the rectangle does not move when the table scrolls.
    return QRect(0, rows_[i].top, viewport()->width(), rows_[i].height);
}

void UITableView::scrollToRowAtIndexPath(const IndexPath& ip, UITableViewScrollPosition position,
                                         bool animated) {
    const int i = flatIndex(ip);
    if (i < 0)
        return;
    const Row& r = rows_[i];
    const int view = viewport()->height();
    int y = contentOffset();
    switch (position) {
    case UITableViewScrollPosition::Top:
        y = r.top;
        break;
    case UITableViewScrollPosition::Middle:
        // For a row at 440, 44 px high, in a 480 px view this is 440 + 22 - 240 = 222. Results
        // beyond either end are pinned by setContentOffset().
        y = r.top + r.height / 2 - view / 2;
        break;
    case UITableViewScrollPosition::Bottom:
        y = r.top + r.height - view;
        break;
    case UITableViewScrollPosition::None:
        // Scrolls as little as possible: a row already fully in view moves nothing, one above is
        // aligned to the top edge and one below to the bottom edge.
        if (r.top < y)
            y = r.top;
        else if (r.top + r.height > y + view)
            y = r.top + r.height - view;
        break;
    }
    setContentOffset(y, animated);
}

void UITableView::scrollContentsBy(int, int) {
    // The deltas are not needed, since each cell is placed afresh from the current offset.
    layoutCells();
}

void UITableView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (!loaded_ && dataSource_)
        reloadData();
}

void UITableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range comes first: a taller view can pull the offset back, and the layout has to use the
    // corrected one.
    updateScrollRange();
    layoutCells();
}

void UITableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (keyboardUsed_) {
        keyboardUsed_ = false; // the finger took over: no frame on a row it did not choose
        refreshCurrent();
    }
    // A press halts a scroll in progress, before the offset is used to find the pressed row and
    // kept as the start of a drag.
    if (scrollAnimation_)
        scrollAnimation_->stop();
    const QPoint at = event->position().toPoint();
    pressedRow_ = indexPathForRowAtPoint(at);
    pressAt_ = at;
    pressOffset_ = contentOffset();
    dragging_ = false;
    if (pressedRow_)
        if (auto* cell = cellForRowAtIndexPath(*pressedRow_)) {
            cell->setHighlighted(true);
            cell->setPressed(true);
        }
}

void UITableView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    // Up to 8 px of vertical movement still counts as a tap. Past that it stays a drag until the
    // next press, even if the pointer returns, and the pressed look is dropped because no
    // selection will follow.
    if (!dragging_ && std::abs(at.y() - pressAt_.y()) > 8) {
        dragging_ = true;
        if (pressedRow_)
            if (auto* cell = cellForRowAtIndexPath(*pressedRow_)) {
                cell->setHighlighted(false);
                cell->setPressed(false);
            }
    }
    if (dragging_)
        setContentOffset(pressOffset_ - (at.y() - pressAt_.y()));
}

void UITableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<IndexPath> pressed = pressedRow_;
    pressedRow_.reset();
    // The cell is looked up again by row, as the one pressed may have been recycled since.
    if (pressed)
        if (auto* cell = cellForRowAtIndexPath(*pressed)) {
            cell->setHighlighted(false);
            cell->setPressed(false);
        }
    if (dragging_ || !pressed)
        return;
    // Letting go over another row, or over none, cancels the tap.
    if (indexPathForRowAtPoint(event->position().toPoint()) != pressed)
        return;
    activateRow(*pressed);
}
