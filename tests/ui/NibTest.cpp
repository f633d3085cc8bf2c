/*
 * Loads .ui layouts by name and checks the widgets, tags, actions and log lines that result. The
 * fixture points Resources at a temporary directory with one good and one truncated layout, and
 * TestScreen records the actions fired by the view it loads. The last test stands apart from the
 * fixture: it passes the .ui files of the real layouts directory through UINib and expects neither
 * Qt warnings nor log lines.
 */
#include "LevelMeterView.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINib.h"
#include "UITableView.h"
#include "UIView.h"
#include "UIViewController.h"
#include "UIWebView.h"
#include "UiTestSupport.h"

#include "Log.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

const std::filesystem::path kTestDir = QUILLORAS_UI_TEST_DIR;

/// A screen on the test layout, with the soundboard's action.
class TestScreen : public UIViewController {
  public:
    TestScreen() : UIViewController("TestView") {
        // Actions are matched by name, trailing colon included, and are registered in the
        // constructor so that they exist before view() loads the layout.
        addAction("jingliesTopButtonsPressed:", [this](QObject* sender) {
            pressedTags.push_back(UIView::tag(qobject_cast<QWidget*>(sender)));
        });
        addAction("stopButtonPressed", [this](QObject*) { ++stops; });
    }
    void viewDidLoad() override { ++loads; }
    int loads = 0;
    int stops = 0;
    std::vector<int> pressedTags;
};

class NibTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UiTest::application();
        // A resources directory holding the shipped files plus the test layout.
        dir = std::filesystem::temp_directory_path() /
              ("quilloras-nib-" + std::to_string(::getpid()));
        // The process id in the directory name keeps test processes running side by side apart;
        // overwrite_existing below copes with files left under the same name.
        std::filesystem::create_directories(dir / "layouts");
        std::filesystem::copy_file(kTestDir / "layouts/TestView.ui", dir / "layouts/TestView.ui",
                                   std::filesystem::copy_options::overwrite_existing);
        // Cut off in the middle of an attribute, so the file exists but is not well-formed XML.
        // The temporary stream closes it at the end of the statement.
        std::ofstream(dir / "layouts/Broken.ui") << "<ui version=\"4.0\"><widget class=";
        Resources::redirect(dir);
    }
    void TearDown() override {
        // Ends the redirection before the directory is deleted, so Resources is not left pointing
        // at a missing path.
        Resources::redirect(std::nullopt);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(NibTest, OutletsAreFoundByNameWithTheirClassAndAMissingOneIsAbsent) {
    auto screen = std::make_shared<TestScreen>();
    QWidget* view = screen->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(screen->loads, 1);
    EXPECT_NE(screen->outlet<UITableView>("uiTableView"), nullptr);
    EXPECT_NE(screen->outlet<LevelMeterView>("levelMeter"), nullptr);
    EXPECT_NE(screen->outlet<UIWebView>("helpTextView"), nullptr);
    ASSERT_NE(screen->outlet<UILabel>("playingTitle"), nullptr);
    EXPECT_EQ(screen->outlet<UILabel>("playingTitle")->textString(), "Nothing playing");
    // The layout has two of the three soundboard buttons and no in-list loading view.
    EXPECT_NE(screen->outlet<UIButton>("jingliesButton02"), nullptr);
    EXPECT_EQ(screen->outlet<UIButton>("jingliesButton03"), nullptr);
    EXPECT_EQ(screen->outlet("loadingView"), nullptr);
    // Wrong class: absent rather than a bad cast.
    EXPECT_EQ(screen->outlet<UITableView>("playingTitle"), nullptr);
    screen->view();
    EXPECT_EQ(screen->loads, 1) << "the view is loaded once";
}

TEST_F(NibTest, TagsAndActionsConnectedByName) {
    auto screen = std::make_shared<TestScreen>();
    QWidget* view = screen->view();
    view->resize(320, 460);
    view->show();
    QWidget* two = UIView::viewWithTag(view, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->objectName(), "jingliesButton02");
    EXPECT_EQ(UIView::viewWithTag(view, 3), nullptr);
    UiTest::tap(two);
    // Button 2 is tapped before button 1, so the expected {2, 1} shows that the tag comes from the
    // sender and that presses are kept in order.
    UiTest::tap(UIView::viewWithTag(view, 1));
    UiTest::tap(screen->outlet("stopPlayButton"));
    EXPECT_EQ(screen->pressedTags, (std::vector<int>{2, 1}));
    EXPECT_EQ(screen->stops, 1);
}

TEST_F(NibTest, MissingOrBrokenLayoutGivesAnEmptyViewAndADiagnostic) {
    std::vector<std::string> lines;
    // The sink refers to the local vector and must be replaced before that goes out of scope,
    // hence the setSink({}) after the loop.
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    // Three ways to fail: no such file, broken XML, and a name that climbs out of the directory.
    // The last would lead to the existing TestView.ui if it were simply joined to the path, and
    // must still yield no table.
    for (const char* name : {"NoSuchView", "Broken", "../layouts/TestView"}) {
        SCOPED_TRACE(name);
        auto screen = std::make_shared<UIViewController>(name);
        ASSERT_NE(screen->view(), nullptr);
        EXPECT_TRUE(screen->view()->children().isEmpty() ||
                    screen->outlet("uiTableView") == nullptr);
    }
    Log::setSink({});
    EXPECT_GE(lines.size(), 3u);
}

// Every shipped layout builds, with every widget class known to the loader (a misspelt class
// would quietly become a plain QWidget and its outlet would be absent).
TEST(ShippedLayouts, AllLoadWithoutWarnings) {
    // Static because qInstallMessageHandler takes a plain function pointer: the lambda cannot
    // capture, but it can use a static local. Being static, it also needs clearing if the test is
    // repeated in one process.
    static std::vector<std::string> warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                warnings.push_back(message.toStdString());
        });
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    int loaded = 0;
    const auto dir = std::filesystem::path(QUILLORAS_RESOURCES_DIR) / "layouts";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".ui")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        // No parent is given to the loaded view, so the unique_ptr deletes it. The stem is the
        // layout name: "Some.ui" is loaded as "Some".
        std::unique_ptr<QWidget> view(UINib::loadNibNamed(entry.path().stem().string()));
        EXPECT_NE(view, nullptr);
        ++loaded;
    }
    Log::setSink({});
    qInstallMessageHandler(previous);
    // Without this, a wrong or empty directory would pass with nothing tested.
    EXPECT_GT(loaded, 0);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_TRUE(lines.empty()) << lines.front();
}

} // namespace
