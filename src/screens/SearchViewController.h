#pragma once

#include "ListViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class QTimer;
class SearchMenuItem;
class SearchResponse;
class UITextField;

/// The search screen: a text field over a list of results. The results follow the text as it
/// is typed, one request per pause in the typing; a reply that comes after a newer request
/// went out is dropped. The list is a category list: tones preview in place, pictures open
/// their screens, and long results page with the load-more row.
class SearchViewController : public ListViewController {
    Q_OBJECT
  public:
    /// How long the typing must pause before the text is looked for.
    static constexpr int kPauseMilliseconds = 300;

    SearchViewController(std::string nibName, std::shared_ptr<SearchMenuItem> menuItem);
    ~SearchViewController() override;

    static std::shared_ptr<SearchViewController> create(std::string nibName,
                                                        std::shared_ptr<SearchMenuItem> menuItem) {
        return std::make_shared<SearchViewController>(std::move(nibName), std::move(menuItem));
    }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    std::shared_ptr<MenuItemList>
    loadMoreMediaItemsStartingAtIndex(std::int32_t startIndex) override;

    UITextField* searchField() const { return searchField_; }
    /// The text the list shows the results of; empty before the first search.
    const std::string& searchedText() const { return searchedText_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    /// The text changed: look for it once the typing pauses.
    void textEdited();
    /// Sends the request for the field's text now.
    void search();
    void showResults(const std::string& text, std::unique_ptr<SearchResponse> reply);
    void clearResults();
    /// No results but a line saying why, in place of the list.
    void showFailure(const std::string& text);

    UITextField* searchField_ = nullptr;
    QTimer* pause_ = nullptr;
    /// Shows the in-list indicator when a reply is slow to come.
    QTimer* slowReply_ = nullptr;
    /// Counts the requests sent; a reply is shown only when it answers the last one.
    std::uint64_t requests_ = 0;
    std::string searchedText_;
    bool focusedOnce_ = false;
};
