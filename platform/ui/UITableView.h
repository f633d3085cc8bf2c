#pragma once

#include "IndexPath.h"
#include "UITableViewCell.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPropertyAnimation;
class UITableView;

/// Supplies a table's rows. The table asks for the cells of the rows in view only, and hands
/// back cells that scroll out through dequeueReusableCellWithIdentifier.
class UITableViewDataSource {
  public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(UITableView& /*tableView*/) { return 1; }
    virtual int tableViewNumberOfRowsInSection(UITableView& tableView, int section) = 0;
    /// The cell to show at the row: a reused one from dequeueReusableCellWithIdentifier or a
    /// new one. Returning nullptr shows an empty row.
    virtual std::unique_ptr<UITableViewCell>
    tableViewCellForRowAtIndexPath(UITableView& tableView, const IndexPath& indexPath) = 0;
};

/// Answers for a table's rows: heights and taps.
class UITableViewDelegate {
  public:
    virtual ~UITableViewDelegate() = default;
    /// Asked for every row at each reload; the table's rowHeight when not answered.
    virtual double tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                    const IndexPath& indexPath);
    virtual void tableViewDidSelectRowAtIndexPath(UITableView& /*tableView*/,
                                                  const IndexPath& /*indexPath*/) {}
    /// The detail button of a cell (UITableViewCellAccessoryType::DetailDisclosureButton) was
    /// tapped. Accessory views of the caller's own (buttons) report through their own actions.
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(UITableView& /*tableView*/,
                                                                   const IndexPath& /*indexPath*/) {
    }
};

enum class UITableViewScrollPosition { None, Top, Middle, Bottom };

/// A plain table of rows in sections, built only for the rows in view. Scrolls by the wheel,
/// the scroll bar or by dragging; a tap (press and release without dragging) selects a row.
/// From the keyboard, Up/Down, Home/End and Page Up/Down move the current row (framed while
/// the table has focus), Return or Space does what a tap does, and Right or Tab moves to the
/// current row's accessory button (Left or Shift+Tab comes back).
/// The data source and delegate are not owned and must outlive their use by the table (or be
/// cleared with setDataSource(nullptr) / setDelegate(nullptr)).
class UITableView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit UITableView(QWidget* parent = nullptr);
    ~UITableView() override;

    UITableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(UITableViewDataSource* dataSource);
    UITableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UITableViewDelegate* delegate);

    /// Asks the data source and delegate again for everything and shows the result. Cells in
    /// view go back to the reuse queues first. A table that was never reloaded loads itself
    /// when first shown.
    void reloadData();

    /// A cell that scrolled out of view, ready for another row; nullptr when none is queued.
    std::unique_ptr<UITableViewCell>
    dequeueReusableCellWithIdentifier(const std::string& identifier);

    int numberOfSections() const { return static_cast<int>(rowCounts_.size()); }
    int numberOfRowsInSection(int section) const;

    /// The cell shown at the row, nullptr when the row is out of view.
    UITableViewCell* cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::vector<UITableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    /// The row at a point of the viewport; nullopt when there is none.
    std::optional<IndexPath> indexPathForRowAtPoint(QPoint viewportPoint) const;
    /// The row's rectangle in content coordinates (offset 0 at the first row's top).
    QRect rectForRowAtIndexPath(const IndexPath& indexPath) const;

    /// Scrolls so the row is at the given place of the view (as far as the content allows).
    /// A row that does not exist is ignored.
    void scrollToRowAtIndexPath(const IndexPath& indexPath, UITableViewScrollPosition position,
                                bool animated);
    int contentOffset() const;
    /// Room below the last row, so that it can scroll up from under something laid over the
    /// table's bottom (a panel); 0 by default.
    int contentInsetBottom() const { return insetBottom_; }
    void setContentInsetBottom(int inset);
    void setContentOffset(int y, bool animated = false);
    int contentHeight() const { return totalHeight_; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }

    /// Cells shown plus cells waiting in the reuse queues (tests, benchmarks).
    std::size_t cellCount() const;

    /// The row a shown cell stands for; nullopt for a cell not in view.
    std::optional<IndexPath> indexPathForCell(const UITableViewCell* cell) const;
    /// Rows of every section together, and a row's place among them (-1 when out of range).
    int totalRowCount() const { return static_cast<int>(rows_.size()); }
    int flatRow(const IndexPath& indexPath) const { return flatIndex(indexPath); }

    /// The row the keyboard is on; nullopt until one is chosen.
    std::optional<IndexPath> currentRow() const { return currentRow_; }
    /// Makes the row current, scrolls it into view and shows it selected.
    void setCurrentRow(const IndexPath& indexPath);
    /// Does what a tap on the row does.
    void activateRow(const IndexPath& indexPath);

  signals:
    void rowTapped(IndexPath indexPath);

  protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Row {
        IndexPath indexPath;
        int top;
        int height;
    };
    void rebuildGeometry();
    void layoutCells();
    void enqueue(UITableViewCell* cell);
    int flatIndex(const IndexPath& indexPath) const; // -1 when out of range
    void updateScrollRange();
    /// The next row from the flat index `from` that shows (height above 0), `step` at a time;
    /// `from` itself when there is none further.
    int shownRowFrom(int from, int step) const;
    /// The current row's control (an accessory button) the keyboard can move to, or nullptr.
    QWidget* currentAccessory() const;
    void showCurrent(UITableViewCell* cell, const IndexPath& indexPath);
    void refreshCurrent();

    UITableViewDataSource* dataSource_ = nullptr;
    UITableViewDelegate* delegate_ = nullptr;
    double rowHeight_ = 44.0;
    std::vector<int> rowCounts_;
    std::vector<int> sectionStart_; // flat index of each section's first row
    std::vector<Row> rows_;
    int totalHeight_ = 0;
    int insetBottom_ = 0;
    std::map<IndexPath, UITableViewCell*> visible_;
    std::map<std::string, std::vector<UITableViewCell*>> reuse_;
    bool layingOut_ = false;
    bool loaded_ = false;
    QPointer<QPropertyAnimation> scrollAnimation_;
    // Tap and drag tracking.
    std::optional<IndexPath> pressedRow_;
    QPoint pressAt_;
    int pressOffset_ = 0;
    bool dragging_ = false;
    std::optional<IndexPath> currentRow_;
    bool keyboardUsed_ = false; // the current row is framed only for keyboard users
};
