// The app read by a screen reader over the desktop's accessibility bus, out of process: the
// test runs under its own X server and session bus (see CMakeLists.txt), starts the bus's
// launcher, and a small reader (atspi-reader.py) that reads the app's tree the way a screen
// reader does: again after every burst of events, and whole after every step.

#include "AppSession.h"
#include "HostileCatalogue.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

using namespace std::chrono;

namespace {

/// The reader, talked to over its standard input and output.
class ScreenReader {
  public:
    // Blocks until the child prints a line containing "ready", so the greeting is consumed here
    // and the first ask() doesn't take it for an answer. A failed start is recorded without ending
    // the test, since gtest's ASSERT macros can't be used in a constructor.
    explicit ScreenReader(qint64 pid) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QUILLORAS_ATSPI_PYTHON, {QUILLORAS_ATSPI_READER, QString::number(pid)});
        if (!process_.waitForStarted(10000) || !readLine().contains("ready"))
            ADD_FAILURE() << "the screen reader did not start";
    }
    ~ScreenReader() {
        // Closing the pipe gives the child end-of-file on its standard input. If it is still
        // running five seconds later it is killed, and the second wait collects it before the
        // QProcess goes away.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // Keeps strictly in step: one command line out, one line of JSON back. If the reader dies or
    // times out, the line is empty and parses to an empty object, which carries no "error" and
    // passes here; callers notice by the missing fields, as when "nodes" reads as 0.
    QJsonObject ask(const char* command) {
        process_.write(QByteArray(command) + '\n');
        process_.waitForBytesWritten(5000);
        const QJsonObject answer = QJsonDocument::fromJson(readLine()).object();
        EXPECT_FALSE(answer.contains("error"))
            << command << ": " << answer["error"].toString().toStdString();
        return answer;
    }

  private:
    QByteArray readLine() {
        const auto deadline = steady_clock::now() + seconds(60);
        // Output can arrive in pieces, so only a complete line ends the wait early. Waiting in
        // slices of 100 ms lets the loop notice a reader that has exited instead of sitting out
        // the whole minute.
        while (!process_.canReadLine() && steady_clock::now() < deadline &&
               process_.state() == QProcess::Running)
            process_.waitForReadyRead(100);
        return process_.readLine();
    }

    QProcess process_;
};

class AccessibilityBus : public ::testing::Test {
  protected:
    // A failed ASSERT in here skips the test body, but gtest still runs TearDown, so a launcher
    // that did start is stopped.
    void SetUp() override {
        // The accessibility bus beside the private session bus, as a desktop session has it.
        launcher_.setProgram(QUILLORAS_ATSPI_BUS_LAUNCHER);
        launcher_.setArguments({"--launch-immediately"});
        launcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher_.start();
        ASSERT_TRUE(launcher_.waitForStarted(10000));
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        ASSERT_NE(bus, nullptr) << "no session bus: the test runs under dbus-run-session";
        const auto deadline = steady_clock::now() + seconds(20);
        // A started process has not necessarily claimed its name yet, so the name is polled for
        // before any test launches the app.
        while (!bus->isServiceRegistered("org.a11y.Bus") && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(50));
        ASSERT_TRUE(bus->isServiceRegistered("org.a11y.Bus"));
    }
    void TearDown() override {
        launcher_.terminate();
        if (!launcher_.waitForFinished(5000))
            launcher_.kill();
    }

    /// The real window on the test's X server, read over the bus, on two CPUs: few cores
    /// make the reader's requests and the app's own work interleave the most.
    static LaunchOptions readable() {
        LaunchOptions options;
        const char* display = std::getenv("DISPLAY");
        // getenv returns null when the variable is unset; an empty string stands in for it.
        options.display = display ? display : "";
        options.wrapper = {"taskset", "-c", "0,1"};
        // Makes Qt switch on its accessibility bridge even though no assistive technology has been
        // announced on the desktop.
        options.environment = {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
        return options;
    }

    static Screen mainMenu(AppProcess& app) {
        return app.waitFor(
            [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; });
    }

    E2eWorld world;
    QProcess launcher_;
};

} // namespace

TEST_F(AccessibilityBus, ReadingTheWholeTreeWhileScreensChangeNeverBreaksTheApp) {
    auto app = world.launch(readable());
    mainMenu(*app);
    // Declared after the app, so it is destroyed first, and both locals are gone before TearDown
    // stops the launcher.
    ScreenReader reader(app->pid());
    int step = 0;
    // Two strengths of check: a tree of one node or none is recorded and the rounds go on, while a
    // dead app returns false and the caller's ASSERT ends the test.
    auto readAll = [&](const char* after) {
        ++step;
        const QJsonObject answer = reader.ask("walk");
        EXPECT_GT(answer["nodes"].toInt(), 1) << "step " << step << " after " << after;
        return app->running();
    };
    for (int round = 0; round < 20 && app->running(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(readAll("the main menu"));
        ASSERT_TRUE(app->tapRow(kRingtones));
        app->expectScreen("ListViewController", "Ringtones");
        ASSERT_TRUE(readAll("opening a tone category"));
        ASSERT_TRUE(app->tapRow(0));
        app->waitFor([](const Screen& s) { return !s.text("playingTitle").empty(); });
        ASSERT_TRUE(readAll("previewing a tone"));
        // One step back is enough here because the tone plays within the list's own screen; the
        // picture preview is a separate screen and takes two.
        ASSERT_TRUE(app->back());
        mainMenu(*app);
        ASSERT_TRUE(readAll("going back to the main menu"));
        ASSERT_TRUE(app->tapRow(kWallpapers));
        app->expectScreen("ListViewController", "Wallpapers");
        ASSERT_TRUE(readAll("opening a picture category"));
        ASSERT_TRUE(app->tapRow(1));
        app->expectScreen("ZorbingPreviewController");
        ASSERT_TRUE(readAll("previewing a picture"));
        ASSERT_TRUE(app->back());
        app->expectScreen("ListViewController", "Wallpapers");
        ASSERT_TRUE(readAll("going back to the pictures"));
        ASSERT_TRUE(app->back());
        mainMenu(*app);
    }
    const QJsonObject last = reader.ask("walk");
    // Seven reads a round for twenty rounds make 140, and the one just above makes 141, so a run
    // cut short by the app's exit can fall below the bound.
    EXPECT_GT(last["walks"].toInt(), 140) << "the reader read less than it was asked to";
    EXPECT_EQ(app->quit(), 0) << app->log();
    // Searched after quit(), so that a report printed during shutdown counts too.
    EXPECT_EQ(app->fullLog().find("AddressSanitizer"), std::string::npos) << app->log();
}

TEST_F(AccessibilityBus, TheMainMenuIsReadByNameAndTheFirstCategoryOpensWithKeys) {
    LaunchOptions options = readable();
    options.wrapper.clear();
    auto app = world.launch(options);
    mainMenu(*app);
    ScreenReader reader(app->pid());

    const QJsonArray controls = reader.ask("controls")["controls"].toArray();
    std::vector<std::string> items, buttons;
    for (const auto& c : controls) {
        const QJsonObject o = c.toObject();
        const std::string role = o["role"].toString().toStdString();
        const std::string name = o["name"].toString().toStdString();
        EXPECT_FALSE(name.empty()) << "a " << role << " without a name";
        if (role == "list item")
            items.push_back(name);
        else if (role == "push button")
            buttons.push_back(name);
    }
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), "Search");
    EXPECT_EQ(items.at(1), "Ringtones");
    EXPECT_NE(std::find(items.begin(), items.end(), "Wallpapers"), items.end());
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(),
                            [](const std::string& b) {
                                return b.rfind("Play ", 0) == 0 &&
                                       b.find("sound effect") != std::string::npos;
                            }),
              3)
        << "the soundboard's three buttons";

    // Keys alone: the first category under Search, Return, and the reader follows the
    // keyboard.
    ASSERT_TRUE(app->key("Down"));
    ASSERT_TRUE(app->key("Down"));
    const QJsonObject focus = reader.ask("focus Ringtones");
    EXPECT_EQ(focus["role"].toString().toStdString(), "list item");
    EXPECT_EQ(focus["name"].toString().toStdString(), "Ringtones");
    ASSERT_TRUE(app->key("Return"));
    app->expectScreen("ListViewController", "Ringtones");
    ASSERT_TRUE(app->key("Escape"));
    const Screen back = mainMenu(*app);
    EXPECT_EQ(back.raw["stack"].toArray().size(), 1);
    EXPECT_EQ(app->quit(), 0) << app->log();
}

// An override in a server's title is not read out: the reader gets every name in the order it
// is sent in ("Free gnp.exe"), never an override that would reorder it.
TEST_F(AccessibilityBus, AnOverrideInAServerTitleIsNotReadOut) {
    HostileCatalogue catalogue;
    E2eWorld hostile(E2eWorld::Server::Running, {"--catalogue", catalogue.dir()});
    LaunchOptions options = readable();
    options.wrapper.clear();
    auto app = hostile.launch(options);
    mainMenu(*app);
    ASSERT_TRUE(app->tapRow(1)); // the category "\u202esenotgniR"
    app->waitFor([](const Screen& s) {
        return s.screen == "ListViewController" && s.title != "Main Menu" && s.rowCount() > 0;
    });
    ScreenReader reader(app->pid());
    const QJsonArray controls = reader.ask("controls")["controls"].toArray();
    bool found = false;
    for (const auto& c : controls) {
        const QJsonObject o = c.toObject();
        for (const char* field : {"name", "description"}) {
            const std::string text = o[field].toString().toStdString();
            EXPECT_EQ(text.find(HostileCatalogue::kOverride), std::string::npos)
                << field << " \"" << text << "\"";
        }
        found = found || o["name"].toString().toStdString() == "Free gnp.exe";
    }
    EXPECT_TRUE(found) << "the tone's row is not read as \"Free gnp.exe\"";
    EXPECT_EQ(app->quit(), 0) << app->log();
}
