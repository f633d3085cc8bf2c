#pragma once

#include <QWidget>

#include <string>

class QListWidget;
class UIPickerView;

/// How many columns and rows a picker has.
class UIPickerViewDataSource {
  public:
    virtual ~UIPickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(UIPickerView& pickerView) = 0;
    virtual int pickerViewNumberOfRowsInComponent(UIPickerView& pickerView, int component) = 0;
};

/// What a picker's rows say, and which row the user turned to.
class UIPickerViewDelegate {
  public:
    virtual ~UIPickerViewDelegate() = default;
    virtual std::string pickerViewTitleForRow(UIPickerView& pickerView, int row, int component) = 0;
    virtual void pickerViewDidSelectRow(UIPickerView& /*pickerView*/, int /*row*/,
                                        int /*component*/) {}
};

/// A one-column picker: a list of titles with one selected row (the first after a load).
/// Only column 0 is shown; the data source is asked for the column count and further columns
/// are not drawn. Data source and delegate are not owned.
class UIPickerView : public QWidget {
    Q_OBJECT
  public:
    explicit UIPickerView(QWidget* parent = nullptr);

    void setDataSource(UIPickerViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(UIPickerViewDelegate* delegate) { delegate_ = delegate; }
    UIPickerViewDataSource* dataSource() const { return dataSource_; }
    UIPickerViewDelegate* delegate() const { return delegate_; }

    /// Asks the data source and delegate again; the selected row is kept when it still exists.
    void reloadAllComponents();
    int numberOfRowsInComponent(int component) const;
    /// The selected row of the column; -1 when the column has no rows.
    int selectedRowInComponent(int component) const;
    /// Selects a row without telling the delegate (as the toolkit does).
    void selectRow(int row, int component, bool animated);
    /// The title shown on a row (tests).
    std::string titleForRow(int row) const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    UIPickerViewDataSource* dataSource_ = nullptr;
    UIPickerViewDelegate* delegate_ = nullptr;
    QListWidget* list_;
    bool reloading_ = false;
};
