#pragma once

#include "UIAlertView.h"
#include "UIPickerView.h"
#include "UITextView.h"
#include "UIViewController.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <string>

class SurveyMenuItem;
class SurveyResponse;

/// Fetches one multiple-choice question at every appearance, shows its choices in a picker and
/// sends the chosen answer code. The screen closes once the pop-up that follows a fetch error
/// or an answer is dismissed.
class SurveyViewController : public UIViewController,
                             public UIAlertViewDelegate,
                             public UIPickerViewDataSource,
                             public UIPickerViewDelegate {
    Q_DECLARE_TR_FUNCTIONS(SurveyViewController)

  public:
    /// Shown when "Save" is pressed on a survey that offers no choice.
    static constexpr const char* kNothingToAnswerText =
        QT_TRANSLATE_NOOP("SurveyViewController", "This survey has no choices to answer.");

    SurveyViewController(std::string nibName, std::shared_ptr<SurveyMenuItem> menuItem);

    static std::shared_ptr<SurveyViewController> create(std::string nibName,
                                                        std::shared_ptr<SurveyMenuItem> menuItem) {
        return std::make_shared<SurveyViewController>(std::move(nibName), std::move(menuItem));
    }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    /// Shows the held survey's question and reloads the picker.
    void reloadDataToView();
    /// The "Save" button: sends the answer code of the selected choice.
    void saveButtonClicked(QObject* sender);

    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, int buttonIndex) override;

    int numberOfComponentsInPickerView(UIPickerView& pickerView) override;
    int pickerViewNumberOfRowsInComponent(UIPickerView& pickerView, int component) override;
    std::string pickerViewTitleForRow(UIPickerView& pickerView, int row, int component) override;
    void pickerViewDidSelectRow(UIPickerView& pickerView, int row, int component) override;

    const std::shared_ptr<SurveyMenuItem>& menuItem() const { return menuItem_; }
    const std::shared_ptr<SurveyResponse>& surveyResponse() const { return surveyResponse_; }
    UITextView* promptTextView() const { return promptTextView_.data(); }
    UIPickerView* pickerView() const { return pickerView_.data(); }
    QWidget* loadingView() const { return loadingView_.data(); }

  private:
    std::string surveyIdText() const;

    QPointer<UITextView> promptTextView_;
    QPointer<UIPickerView> pickerView_;
    QPointer<QWidget> loadingView_;
    std::shared_ptr<SurveyMenuItem> menuItem_;
    std::shared_ptr<SurveyResponse> surveyResponse_;
};
