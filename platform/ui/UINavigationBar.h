#pragma once

#include "ElidedButton.h"
#include "ElidedLabel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class UINavigationItem;

/// The bar above a navigation stack: the top screen's title in the middle, its back button (or
/// left button) on the left and its right button, "done" style highlighted, on the right. Titles
/// too long for their place are shortened with "…"; a back button without room for its title
/// reads "Back".
class UINavigationBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 44;

    explicit UINavigationBar(QWidget* parent = nullptr);

    /// Shows `item`. `backTitle` is the title of the screen below (the back button's text);
    /// `canGoBack` says whether there is one.
    void showItem(UINavigationItem* item, const std::string& backTitle, bool canGoBack);
    void setBackAction(std::function<void()> back) { back_ = std::move(back); }

    QColor tintColor() const { return tint_; }
    void setTintColor(const QColor& color);

    // The buttons as drawn (tests).
    ElidedButton* backButton() const { return backButton_; }
    ElidedButton* leftButton() const { return leftButton_; }
    ElidedButton* rightButton() const { return rightButton_; }
    ElidedLabel* titleLabel() const { return title_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    void layoutButtons();

    QPointer<UINavigationItem> item_;
    std::string backTitle_;
    bool canGoBack_ = false;
    std::function<void()> back_;
    QColor tint_ = Qt::black;
    ElidedLabel* title_;
    ElidedButton* backButton_;
    ElidedButton* leftButton_;
    ElidedButton* rightButton_;
};
