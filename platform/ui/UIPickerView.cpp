/*
 * Fills a one-column list from the data source and the delegate and reports the user's row changes
 * to the delegate. Titles are copied into the list on reload, so later queries read the list
 * alone. The reloading_ flag tells the user's choice from a row change made in code.
 */
#include "UIPickerView.h"

#include "DisplayText.h"

#include <QListWidget>
#include <QVBoxLayout>

UIPickerView::UIPickerView(QWidget* parent) : QWidget(parent) {
    setObjectName("pickerView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(this);
    list_->setAccessibleName(tr("Choices")); // the picker's own name, once it has one
    list_->setObjectName("pickerList");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(list_);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!reloading_ && row >= 0 && delegate_)
            delegate_->pickerViewDidSelectRow(*this, row, 0);
    });
}

void UIPickerView::reloadAllComponents() {
    // Both clearing the list and setting its row raise currentRowChanged, which must not reach the
    // delegate as a choice.
    reloading_ = true;
    const int previous = list_->currentRow();
    list_->clear();
    const int columns = dataSource_ ? dataSource_->numberOfComponentsInPickerView(*this) : 0;
    const int rows =
        columns > 0 ? std::max(0, dataSource_->pickerViewNumberOfRowsInComponent(*this, 0)) : 0;
    for (int r = 0; r < rows; ++r) {
        const std::string title = delegate_ ? delegate_->pickerViewTitleForRow(*this, r, 0) : "?";
        auto* item = new QListWidgetItem(displayText(title), list_);
        item->setTextAlignment(Qt::AlignCenter);
    }
    // The row is kept by index, not by title: with row 4 selected, a reload to 6 rows keeps 4, one
    // to 3 rows falls back to 0.
    if (rows > 0)
        list_->setCurrentRow(previous >= 0 && previous < rows ? previous : 0);
    reloading_ = false;
}

int UIPickerView::numberOfRowsInComponent(int component) const {
    return component == 0 ? list_->count() : 0;
}

int UIPickerView::selectedRowInComponent(int component) const {
    if (component != 0 || list_->count() == 0)
        return -1;
    return std::max(0, list_->currentRow());
}

void UIPickerView::selectRow(int row, int component, bool) {
    if (component != 0 || row < 0 || row >= list_->count())
        return;
    reloading_ = true;
    list_->setCurrentRow(row);
    list_->scrollToItem(list_->item(row), QAbstractItemView::PositionAtCenter);
    reloading_ = false;
}

std::string UIPickerView::titleForRow(int row) const {
    if (row < 0 || row >= list_->count())
        return {};
    return list_->item(row)->text().toStdString();
}

void UIPickerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Copied on show because the name is set after construction; one set while the picker is
    // visible reaches the list at the next show.
    if (!accessibleName().isEmpty())
        list_->setAccessibleName(accessibleName());
}
