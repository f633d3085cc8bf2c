#include "SearchViewController.h"

#include "ClientTexts.h"
#include "CommunicationManager.h"
#include "SearchMenuItem.h"
#include "SearchResponse.h"
#include "SubMenuListViewDelegate.h"
#include "Utilities.h"
#include "UtilitiesUI.h"

#include "Log.h"
#include "UILabel.h"
#include "UITableView.h"
#include "UITextField.h"

#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kSlowReplyMilliseconds = 400;
/// In the list while no server answers the search.
constexpr const char* kNotAnsweringText = QT_TRANSLATE_NOOP(
    "SearchViewController", "The server is not answering. Searching again when you type.");
// The longest text the server searches for. The field counts UTF-16 units, never fewer than
// the characters the server counts, so a full field is never refused.
constexpr int kMaxSearchTextLength = 100;

/// The text as it is looked for: without the spaces around it.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

SearchViewController::SearchViewController(std::string nibName,
                                           std::shared_ptr<SearchMenuItem> menuItem)
    : ListViewController(std::move(nibName), std::move(menuItem)) {
    // Nothing to fetch on the first appearance: the list is empty until something is typed.
    setDataArray(std::make_shared<MenuItemList>());
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kPauseMilliseconds);
    connect(pause_, &QTimer::timeout, this, [this] { search(); });
    slowReply_ = new QTimer(this);
    slowReply_->setSingleShot(true);
    slowReply_->setInterval(kSlowReplyMilliseconds);
    connect(slowReply_, &QTimer::timeout, this, [this] { showInListLoading(); });
}

SearchViewController::~SearchViewController() {
    if (searchField_)
        searchField_->removeEventFilter(this);
}

void SearchViewController::viewDidLoad() {
    ListViewController::viewDidLoad();
    if (uiTableView())
        uiTableView()->setAccessibleName(tr("Search results"));
    searchField_ = outlet<UITextField>("searchField");
    if (!searchField_)
        return;
    // The field's clear button is a tool button of its own, and a screen reader names it too.
    for (QToolButton* button : searchField_->findChildren<QToolButton*>())
        button->setAccessibleName(tr("Clear the search"));
    searchField_->setMaxLength(kMaxSearchTextLength);
    searchField_->installEventFilter(this);
    connect(searchField_, &QLineEdit::textEdited, this, [this] { textEdited(); });
    // The clear button empties the field without an edit signal of its own.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            textEdited();
    });
}

void SearchViewController::viewDidAppear(bool animated) {
    ListViewController::viewDidAppear(animated);
    // The keyboard goes to the field when the screen opens, ready to type.
    if (searchField_ && !focusedOnce_) {
        focusedOnce_ = true;
        searchField_->becomeFirstResponder();
    }
}

bool SearchViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // No need to wait for the pause.
            if (pause_->isActive() || trimmed(searchField_->textString()) != searchedText_)
                search();
            return true;
        }
        if (key == Qt::Key_Down && uiTableView() && uiTableView()->totalRowCount() > 0) {
            // Down from the field goes on into the results.
            uiTableView()->setFocus(Qt::TabFocusReason);
            uiTableView()->setCurrentRow(IndexPath::indexPathForRow(0, 0));
            return true;
        }
    }
    return ListViewController::eventFilter(watched, event);
}

void SearchViewController::textEdited() {
    if (!searchField_)
        return;
    if (trimmed(searchField_->textString()).empty()) {
        pause_->stop();
        clearResults();
        return;
    }
    pause_->start();
}

void SearchViewController::search() {
    pause_->stop();
    if (!searchField_)
        return;
    const std::string text = trimmed(searchField_->textString());
    if (text.empty()) {
        clearResults();
        return;
    }
    const std::uint64_t request = ++requests_;
    slowReply_->start();
    QLOG("searching for %s", text.c_str());
    // The reply comes on the main run loop; the screen may have gone meanwhile.
    auto done = [self = QPointer<SearchViewController>(this), request,
                 text](std::unique_ptr<SearchResponse> reply) {
        // A reply to an older request never replaces what a newer one asked for.
        if (!self || request != self->requests_)
            return;
        self->showResults(text, std::move(reply));
    };
    CommunicationManager::searchRequestInBackground(text, 0, std::move(done));
}

void SearchViewController::showResults(const std::string& text,
                                       std::unique_ptr<SearchResponse> reply) {
    slowReply_->stop();
    hideInListLoading();
    if (reply->hasError()) {
        // Said once, in the list, where the results would be: an alert after every pause
        // would stop the typing. The next text typed searches again.
        showFailure(reply->exchangeFailure() != ExchangeFailure::None
                        ? tr(kNotAnsweringText).toStdString()
                        : ClientTexts::translated(reply->errorMessage().value_or("")));
        return;
    }
    // The tone in the panel belongs to the results that go.
    if (playbackViewShowing()) {
        stopPlayQueue();
        animatePlaybackViewOut();
    }
    searchedText_ = text;
    auto list = reply->menuItems() ? reply->menuItems() : std::make_shared<MenuItemList>();
    setDataArray(list);
    auto delegate = std::make_shared<SubMenuListViewDelegate>(list, this);
    delegate->setRowHeight(reply->rowHeight());
    delegate->setMaxIndex(reply->maxIndex());
    attachDelegate(std::move(delegate));
    if (list->empty()) {
        //: %1 is the text searched for.
        showEmptyListText(tr("No tones or pictures match \"%1\".")
                              .arg(QString::fromStdString(text))
                              .toStdString());
        if (UILabel* label = emptyListText())
            label->setGeometry(24, 64, 272, 96);
    } else {
        hideEmptyListText();
        if (uiTableView())
            uiTableView()->setContentOffset(0);
    }
}

void SearchViewController::showFailure(const std::string& text) {
    if (playbackViewShowing()) {
        stopPlayQueue();
        animatePlaybackViewOut();
    }
    searchedText_.clear();
    auto list = std::make_shared<MenuItemList>();
    setDataArray(list);
    attachDelegate(std::make_shared<SubMenuListViewDelegate>(list, this));
    showEmptyListText(text);
    if (UILabel* label = emptyListText())
        label->setGeometry(24, 64, 272, 96);
}

void SearchViewController::clearResults() {
    // Whatever is still on its way was asked for a text that is gone.
    ++requests_;
    slowReply_->stop();
    hideInListLoading();
    searchedText_.clear();
    hideEmptyListText();
    if (playbackViewShowing()) {
        stopPlayQueue();
        animatePlaybackViewOut();
    }
    auto list = std::make_shared<MenuItemList>();
    setDataArray(list);
    attachDelegate(std::make_shared<SubMenuListViewDelegate>(list, this));
}

std::shared_ptr<MenuItemList>
SearchViewController::loadMoreMediaItemsStartingAtIndex(std::int32_t startIndex) {
    if (searchedText_.empty())
        return std::make_shared<MenuItemList>();
    auto response = CommunicationManager::searchRequestWithText(searchedText_, startIndex);
    if (response->wasGivenUp())
        return nullptr;
    if (response->hasError()) {
        Utilities::dispachErrorWithResponse(*response);
        return std::make_shared<MenuItemList>();
    }
    return response->menuItems() ? response->menuItems() : std::make_shared<MenuItemList>();
}
