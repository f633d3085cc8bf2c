// The search screen against a loopback server whose replies take their time: which reply the
// list shows when the user types on while one is under way.

#include "ScreensTest.h"

#include "CatalogueReplies.h"
#include "SearchViewController.h"

#include "UITextField.h"

#include <thread>

using namespace replies;

namespace {

/// A start-up reply that announces search under request id 138, with a Search row.
std::string startupWithSearch() {
    ResponseWriter w;
    w.integer(0).string("77").string("Ann");
    w.integer(1).string("searchRequestId").string("138");
    w.integer(0);
    w.integer(1);
    writeCommand(w, Command(2, "Search", 1));
    return std::move(w).take();
}

/// A page of results holding one tone.
std::string results(const std::string& title) {
    ResponseWriter w;
    w.integer(0).integer(4).integer(0).string("Search").integer(0).integer(1);
    for (int i = 0; i < 7; ++i)
        w.integer(0);
    w.integer(60).integer(1);
    w.integer(200).integer(1).string("1001").string(title);
    return std::move(w).take();
}

std::vector<std::string> rowTexts(const ListViewController& screen) {
    std::vector<std::string> out;
    if (screen.dataArray())
        for (const auto& item : *screen.dataArray())
            out.push_back(item->menuText());
    return out;
}

} // namespace

using SearchScreenTest = ScreensTest;

TEST_F(SearchScreenTest, AReplyToAnOlderTextNeverShowsOverTheNewerText) {
    server_.on(0, startupWithSearch());
    server_.on(138, [](const ReceivedRequest& r) {
        const auto text = r.params.find("searchtext");
        const bool older = text != r.params.end() && text->second == "be";
        std::this_thread::sleep_for(std::chrono::milliseconds(older ? 900 : 600));
        return results(older ? "Bees" : "Morning Bells");
    });
    launch();
    auto* search = openRootRow<SearchViewController>(0);
    ASSERT_NE(search, nullptr);
    ASSERT_NE(search->searchField(), nullptr);
    EXPECT_TRUE(search->searchField()->hasFocus());

    // "be", a pause: its request goes out and takes its time. The user types on meanwhile.
    QTest::keyClicks(search->searchField(), "be");
    ASSERT_TRUE(waitUntil([this] { return server_.received(138).size() == 1; }));
    QTest::keyClicks(search->searchField(), "lls");
    // The second request goes out once the first reply is in: that reply is in the client's
    // hands by then, and the list must not show it.
    ASSERT_TRUE(waitUntil([this] { return server_.received(138).size() == 2; }, 10000));
    settle(150);
    EXPECT_TRUE(rowTexts(*search).empty()) << rowTexts(*search).front();
    EXPECT_EQ(search->searchedText(), "");

    ASSERT_TRUE(waitUntil([&] { return search->searchedText() == "bells"; }, 10000));
    EXPECT_EQ(rowTexts(*search), std::vector<std::string>{"Morning Bells"});
    const auto sent = server_.received(138);
    EXPECT_EQ(sent.back().params.find("searchtext")->second, "bells");
    EXPECT_EQ(sent.size(), 2u) << "one request per pause, none per key";
}
