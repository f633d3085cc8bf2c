/*
 * Asks the user one survey question and sends back the answer. Each appearance fetches the survey
 * into surveyResponse_, and the picker callbacks and the Save button read their choices from that
 * one object, so it has to be set before the picker reloads. Save takes the row from the picker
 * and submits its code. The pop-ups for an error or a sent answer are given this screen, and their
 * dismissal takes it off the navigation stack.
 */
#include "SurveyViewController.h"

#include "CommunicationManager.h"
#include "SurveyMenuItem.h"
#include "SurveyResponse.h"
#include "Utilities.h"
#include "UtilitiesUI.h"

#include "Log.h"
#include "UINavigationController.h"
#include "UITextView.h"

SurveyViewController::SurveyViewController(std::string nibName,
                                           std::shared_ptr<SurveyMenuItem> menuItem)
    : UIViewController(std::move(nibName)), menuItem_(std::move(menuItem)) {
    if (menuItem_)
        setTitle(menuItem_->menuText());
    navigationItem().setRightBarButtonItem(std::make_shared<UIBarButtonItem>(
        tr("Save").toStdString(), UIBarButtonItemStyle::Done,
        [this](UIBarButtonItem& sender) { saveButtonClicked(&sender); }));
}

std::string SurveyViewController::surveyIdText() const {
    // Without a menu item the id is 0. Fetch and submit both take the id from here, so an answer
    // goes to the survey that was asked for.
    return Utilities::stringFromInt(menuItem_ ? menuItem_->serverSendbackId() : 0);
}

void SurveyViewController::viewDidLoad() {
    promptTextView_ = outlet<UITextView>("promptTextView");
    pickerView_ = outlet<UIPickerView>("pickerView");
    loadingView_ = outlet<QWidget>("loadingView");
    if (pickerView_) {
        pickerView_->setDataSource(this);
        pickerView_->setDelegate(this);
    }
    if (loadingView_)
        loadingView_->hide();
}

void SurveyViewController::viewDidAppear(bool) {
    if (loadingView_) {
        loadingView_->show();
        loadingView_->raise();
    }
    // The response is complete when the call returns, so the loading view goes up before it and
    // comes down ahead of the early returns below.
    surveyResponse_ = CommunicationManager::surveyRequestWithSurveyId(surveyIdText());
    if (loadingView_)
        loadingView_->hide();
    if (surveyResponse_->wasGivenUp()) {
        // The user stopped waiting: back to the list he tapped in, at once.
        surveyResponse_.reset();
        if (auto* nav = navigationController(); nav && nav->topViewController() == this)
            nav->popViewControllerAnimated(false);
        return;
    }
    if (surveyResponse_->hasError()) {
        Utilities::dispachErrorWithResponse(*surveyResponse_, this);
        return;
    }
    reloadDataToView();
}

void SurveyViewController::reloadDataToView() {
    if (promptTextView_ && surveyResponse_)
        promptTextView_->setText(surveyResponse_->surveyPrompt());
    if (pickerView_)
        pickerView_->reloadAllComponents();
}

void SurveyViewController::saveButtonClicked(QObject*) {
    view();
    const int row = pickerView_ ? pickerView_->selectedRowInComponent(0) : -1;
    const auto* choices = surveyResponse_ ? &surveyResponse_->choices() : nullptr;
    // With three choices, rows 0 to 2 pass. A missing picker gives -1 and a survey not yet fetched
    // gives no choices, so both end here.
    if (!choices || row < 0 || row >= static_cast<int>(choices->size())) {
        // Nothing is selectable, so there is no answer to send; the screen stays.
        Utilities::showPopupWithOkButtonWithText(tr(kNothingToAnswerText).toStdString(), {});
        return;
    }
    // Element 0 of a choice is the code that is sent; element 1 is the title the picker shows.
    const std::string answer = (*choices)[static_cast<std::size_t>(row)][0];
    if (loadingView_) {
        loadingView_->show();
        loadingView_->raise();
    }
    auto response = CommunicationManager::submitSurveyRequestWithSurveyId(surveyIdText(), answer);
    if (loadingView_)
        loadingView_->hide();
    if (response->hasError())
        Utilities::dispachErrorWithResponse(*response, this);
    else
        Utilities::showPopupWithOkButtonWithText(response->successMessage(), this);
}

void SurveyViewController::alertViewDidDismissWithButtonIndex(UIAlertView&, int) {
    QLOG("alertViewCancel called");
    // Only this screen leaves: never one that was pushed over it meanwhile.
    if (auto* nav = navigationController(); nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(true);
}

int SurveyViewController::numberOfComponentsInPickerView(UIPickerView&) {
    return 1;
}

int SurveyViewController::pickerViewNumberOfRowsInComponent(UIPickerView&, int) {
    // Zero rows until a survey is held, as the picker is connected in viewDidLoad, before the
    // first fetch.
    return surveyResponse_ ? static_cast<int>(surveyResponse_->choices().size()) : 0;
}

std::string SurveyViewController::pickerViewTitleForRow(UIPickerView&, int row, int) {
    if (!surveyResponse_ || row < 0 || row >= static_cast<int>(surveyResponse_->choices().size()))
        return {};
    return surveyResponse_->choices()[static_cast<std::size_t>(row)][1];
}

// Stores nothing: saveButtonClicked reads the row from the picker itself.
void SurveyViewController::pickerViewDidSelectRow(UIPickerView&, int row, int) {
    if (!surveyResponse_ || row < 0 || row >= static_cast<int>(surveyResponse_->choices().size()))
        return;
    const auto& choice = surveyResponse_->choices()[static_cast<std::size_t>(row)];
    QLOG("Selected (%s, %s)", choice[0].c_str(), choice[1].c_str());
}
