#pragma once

// The processes of an end-to-end run: the reference content server on a free loopback port and
// the app's test build (quilloras-e2e) on Qt's offscreen platform with the virtual sound card,
// both with every directory inside one fresh temporary folder, and the automation channel that
// drives the app.
//
//   E2eWorld world;                       // folder, server, resources naming the server
//   auto app = world.launch();            // first launch
//   app->waitFor([](const Screen& s) { return s.screen == "ListViewController"; });
//   app->tapRow(0);
//   EXPECT_EQ(app->quit(), 0);

#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Rows of the demo catalogue's main menu, from a server that searches (Search comes first).
enum MainRow {
    kSearch = 0,
    kRingtones = 1,
    kWallpapers = 2,
    kThemes = 3,
    kFavourites = 4,
    kMyStuff = 5,
    kSurvey = 6,
    kFeedback = 7,
    kMore = 8,
    kHelp = 9,
};
constexpr int kMainRows = 10;

/// What the channel's "state" says, with the lookups the roads need.
struct Screen {
    QJsonObject raw;
    std::string screen; // class of the front screen
    std::string title;
    bool busy = false;

    QJsonArray alerts() const { return raw["alerts"].toArray(); }
    QJsonArray sheets() const { return raw["sheets"].toArray(); }
    std::string alertMessage() const; // of the front alert; empty when none
    std::vector<std::string> sheetButtons() const;
    /// The titles of the front alert's buttons; empty when no alert shows.
    std::vector<std::string> alertButtons() const;
    /// The first visible widget with that object name; empty object when none.
    QJsonObject widget(const std::string& name) const;
    bool has(const std::string& name) const { return !widget(name).isEmpty(); }
    std::string text(const std::string& name) const;
    /// The front table's total rows and the texts of the rows in view.
    int rowCount() const;
    std::vector<std::string> rowTexts() const;
    /// The accessible name of the accessory of a row in view; empty when it has none.
    std::string accessoryName(int row) const;
    bool loading() const; // the loading sheet is up
    /// The UI thread waits for an exchange.
    bool waiting() const { return raw["waiting"].toBool(); }
    /// How many labels in the window read "Loading...", covered ones included.
    int loadingTexts() const { return raw["loadingTexts"].toInt(); }
    /// The widget the keyboard is on ("name", "class", "accessibleName", "currentRow").
    QJsonObject focus() const { return raw["focus"].toObject(); }
};

/// How a launch differs from the usual one (offscreen, virtual sound card).
struct LaunchOptions {
    /// An X display (":12") to show the window on instead of Qt's offscreen platform.
    std::string display;
    /// Extra environment, set after the usual one.
    std::vector<std::pair<std::string, std::string>> environment;
    /// A command the app runs under (taskset -c 0,1 ...); empty for none.
    std::vector<std::string> wrapper;
    /// A command that starts the app itself (scripts/run, with QUILLORAS_BUILD_DIR naming a
    /// directory whose src/shell/quilloras is the test build), instead of the test build.
    std::vector<std::string> command = {};
};

class AppProcess {
  public:
    AppProcess(const std::filesystem::path& root, int launch, const LaunchOptions& options = {});
    ~AppProcess();

    /// Sends one request and returns the answer; fails the test on a broken channel.
    QJsonObject request(const QJsonObject& request);
    Screen state();
    QJsonObject audio();

    /// Polls the screen until the condition holds (and the app is not in a transition or an
    /// action); returns the last screen seen, with `matched` telling whether it held.
    Screen waitFor(const std::function<bool(const Screen&)>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20),
                   bool* matched = nullptr);
    /// Polls the screen until the condition holds, busy or not (the app may be waiting for an
    /// exchange); returns the last screen seen.
    Screen waitForAny(const std::function<bool(const Screen&)>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20),
                      bool* matched = nullptr);
    /// Sends an action once the app is idle and returns as soon as it is taken, without waiting
    /// for it to be over (it may start an exchange that waits).
    bool begin(QJsonObject request);
    /// Sends an action at once, as a user acts while the app waits for the server.
    bool now(QJsonObject request);
    /// The app is idle and shows that screen class; fails the test otherwise.
    Screen expectScreen(const std::string& screenClass, const std::string& title = {});

    // Actions; each waits until the app has taken it. False (with the error in the test
    // log) when the channel refused it.
    bool tap(const std::string& name);
    bool tapText(const std::string& text);
    bool tapRow(int row, int section = 0);
    bool tapAccessory(int row, int section = 0);
    /// Swipes the front table until the row is in view at the bottom.
    bool scrollTo(int row, int section = 0);
    bool type(const std::string& name, const std::string& text, bool submit = false);
    bool pressAlert(int index);
    bool pressSheet(int index);
    bool pick(const std::string& name, int row);
    /// The mouse over a widget, or held down on it, without a click; then let go elsewhere.
    bool hover(const std::string& name);
    bool hoverRow(int row);
    bool pressDown(const std::string& name);
    bool pressDownRow(int row);
    /// Lets go of a widget or row held down, away from it: nothing is tapped.
    bool releaseAway(const std::string& name);
    bool releaseAwayRow(int row);
    /// One key where the keyboard is: "Down", "Return", "Escape", "Alt+Left", "Shift+Tab".
    bool key(const std::string& keys);
    /// Saves the window as it is now under that file name in the folder that
    /// QUILLORAS_E2E_SCREENSHOTS names; does nothing when the variable is not set.
    void screenshot(const std::string& name);
    bool back() { return tap("navigationBackButton"); }
    bool rightButton() { return tap("navigationRightButton"); }

    /// Closes the window and returns the exit status (-1 when the app had to be killed).
    int quit();
    /// From now on the app may end by itself (the next action quits it): a closed channel is no
    /// failure.
    void expectExit() { exitExpected_ = true; }
    /// Waits for the app to end by itself and returns its exit status (-1 when it had to be
    /// killed).
    int waitForExit();
    bool running() const;
    qint64 pid() const { return process_.processId(); }
    /// Everything the app wrote so far.
    std::string fullLog() const;
    /// The end of what the app wrote to its standard output and error (for failure messages;
    /// the whole log stays in the run's folder).
    std::string log() const;

  private:
    bool act(QJsonObject request);
    int finish();

    std::filesystem::path logPath_;
    QProcess process_;
    QLocalSocket socket_;
    int exitStatus_ = -1;
    bool finished_ = false;
    bool channelLost_ = false;
    bool exitExpected_ = false;
};

class E2eWorld {
  public:
    enum class Server { Running, NotYetStarted };
    /// With Server::NotYetStarted the settings name a free loopback port on which nothing
    /// listens until startServer().
    /// serverArguments go to the content server after the usual ones.
    explicit E2eWorld(Server server = Server::Running,
                      std::vector<std::string> serverArguments = {});
    ~E2eWorld();

    std::unique_ptr<AppProcess> launch(const LaunchOptions& options = {});
    /// Starts the content server on the world's port; false (with a test failure) when it
    /// could not.
    bool startServer();
    /// Points the app's settings at a server of the test's own on that loopback port (a world
    /// made with Server::NotYetStarted).
    void serveFrom(int port);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path documents() const { return root_ / "data" / "quilloras"; }
    std::filesystem::path pictures() const { return root_ / "home" / "Pictures"; }
    std::filesystem::path contacts() const { return root_ / "data" / "contacts"; }
    std::filesystem::path outbox() const { return root_ / "outbox"; }
    int port() const { return port_; }
    /// The server's access log so far.
    std::string serverLog() const;
    /// Access lines of that request id.
    int requestsOf(int requestId) const;
    /// The messages the server has "sent" (gifts), each file's text.
    std::vector<std::string> sentMessages() const;

    void addContact(const std::string& fileName, const std::string& vcard);
    /// The server's SQLite database, where it keeps what it received.
    std::filesystem::path database() const { return root_ / "content.db"; }
    /// Ends the content server, as when the network goes away under a running app.
    void stopServer();
    /// Freezes the content server (SIGSTOP): connections are still accepted by the system, but
    /// nothing is answered until resumeServer().
    void stallServer();
    void resumeServer();

  private:
    void writeResources();

    std::filesystem::path root_;
    QProcess server_;
    std::vector<std::string> serverArguments_;
    int port_ = 0;
    int launches_ = 0;
};

/// Waits for an alert; a test failure naming the front screen when none comes up.
Screen waitForAlert(AppProcess& app, std::chrono::seconds timeout = std::chrono::seconds(20));
/// Waits for the main menu with its rows (that many, when rows is given); a test failure with
/// the app's log when it does not come up.
Screen waitForMainMenu(AppProcess& app, int rows = 0);

std::string readFile(const std::filesystem::path& path);
