// What `make run` (scripts/run) prints on the terminal, on a walk through the real app: it
// starts the content server on the port the client's settings name, then the client, whose
// test build it finds in a build directory of the test's own.

#include "AppSession.h"
#include "VirtualDisplay.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

/// A build directory as scripts/run expects one, holding the test build as the client.
fs::path buildDirectory(const E2eWorld& world) {
    const fs::path dir = world.root() / "build";
    fs::create_directories(dir / "server");
    fs::create_directories(dir / "src" / "shell");
    fs::create_directories(dir / "tools");
    // Linking rather than copying gives the script the paths it looks under while it runs the very
    // binaries of the test build. create_symlink throws when the link already exists, so call this
    // once for a world.
    fs::create_symlink(QUILLORAS_E2E_SERVER, dir / "server" / "quilloras-content-server");
    fs::create_symlink(QUILLORAS_E2E_APP, dir / "src" / "shell" / "quilloras");
    fs::create_symlink(QUILLORAS_E2E_CLI, dir / "tools" / "quilloras-cli");
    return dir;
}

// The newline is dropped and a final one adds no empty entry: "a\nb\n" gives two lines, an empty
// text none. A blank line in the middle stays, as an empty string.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Waits for a row whose text is exactly this, then looks it up again in the screen that came back,
// because the tap needs its index. With duplicates the first is tapped. When no such row came, the
// failure is recorded here and the false return stops the caller's ASSERT_TRUE.
bool tapRowNamed(AppProcess& app, const std::string& text) {
    const Screen s = app.waitFor([&](const Screen& x) {
        for (const auto& row : x.rowTexts())
            if (row == text)
                return true;
        return false;
    });
    const auto rows = s.rowTexts();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == text)
            return app.tapRow(static_cast<int>(i));
    ADD_FAILURE() << "no row \"" << text << "\"";
    return false;
}

} // namespace

// The walk only produces output; the checking comes after quitting, when each logged line must fit
// one of three patterns. A step added to the walk therefore needs no new check unless it prints a
// new kind of line.
TEST(Terminal, AWalkThroughTheAppUnderMakeRunPrintsTheStartLinesAndOneLinePerExchange) {
    // The settings name a free port nobody listens on: scripts/run starts the server there.
    E2eWorld world(E2eWorld::Server::NotYetStarted);
    VirtualDisplay display;
    ASSERT_TRUE(display.running());
    LaunchOptions options;
    options.display = display.name();
    // The script is launched in place of the client, so the app driven below is the one the script
    // starts.
    options.command = {QUILLORAS_SCRIPTS_RUN};
    // The sanitizer build's own report of the leaks it was told to ignore is no line of the
    // program's.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // LeakSanitizer options are joined by colons, so a caller's "a=1" becomes
    // "a=1:print_suppressions=0", and an unset or empty variable gives the last part alone. The
    // null check comes first because a std::string must not be built from a null pointer.
    options.environment = {
        {"QUILLORAS_BUILD_DIR", buildDirectory(world).string()},
        {"LSAN_OPTIONS",
         std::string(lsan ? lsan : "") + (lsan && *lsan ? ":" : "") + "print_suppressions=0"}};
    auto app = world.launch(options);
    // The title alone is not enough, since the taps below need rows. The long limit covers the
    // script bringing up both the server and the client.
    app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; },
                 seconds(60));

    // The soundboard, a tone played and stopped, a wallpaper saved, the help page, a survey.
    for (const char* button : {"jingliesButton01", "jingliesButton02", "jingliesButton03"})
        ASSERT_TRUE(app->tap(button));
    ASSERT_TRUE(tapRowNamed(*app, "Ringtones"));
    app->expectScreen("ListViewController", "Ringtones");
    ASSERT_TRUE(tapRowNamed(*app, "Morning Bells"));
    app->waitFor([](const Screen& s) { return !s.text("playingTitle").empty(); });
    ASSERT_TRUE(app->tap("stopPlayButton"));
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(tapRowNamed(*app, "Wallpapers"));
    ASSERT_TRUE(tapRowNamed(*app, "Deep Sea"));
    app->expectScreen("ZorbingPreviewController");
    ASSERT_TRUE(app->tap("wpImage"));
    Screen s = app->waitFor([](const Screen& x) { return !x.sheets().isEmpty(); });
    const auto buttons = s.sheetButtons();
    // The button is found by its text and pressed by its position, so the sheet's order may change
    // without breaking the walk. The assertion below keeps the end position from being pressed as
    // an index.
    const auto save = std::find(buttons.begin(), buttons.end(), "Save as Wallpaper");
    ASSERT_NE(save, buttons.end());
    ASSERT_TRUE(app->pressSheet(static_cast<int>(save - buttons.begin())));
    s = app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    ASSERT_TRUE(app->pressAlert(0));
    // Two steps back, from the preview to the wallpaper list and from there to the main menu,
    // which holds the Help row.
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(tapRowNamed(*app, "Help"));
    app->expectScreen("TextDisplayItemController", "Help");
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(tapRowNamed(*app, "Quick survey"));
    app->expectScreen("SurveyViewController");
    ASSERT_TRUE(app->pick("pickerView", 1));
    ASSERT_TRUE(app->rightButton());
    app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); });
    ASSERT_TRUE(app->pressAlert(0));
    app->waitFor([](const Screen& x) { return x.title == "Main Menu"; });
    EXPECT_EQ(app->quit(), 0);

    const std::string port = std::to_string(world.port());
    // The dots are escaped so that each matches only a dot; this piece is built into all three
    // patterns, which ties every accepted line to the world's own port.
    const std::string server = "http://127\\.0\\.0\\.1:" + port;
    const std::regex runLine("^run: content server on " + server + " \\(log: .*\\)$");
    const std::regex clientLine("^quilloras [0-9.]+: content server " + server + "/catalogue$");
    const std::regex exchange("^(GET|POST) " + server + "/[^ ]*: status [0-9]+, [0-9]+ bytes$");
    int starts = 0, clients = 0, exchanges = 0;
    // regex_match needs the whole line to fit, so a blank line or trailing text counts as a
    // failure too.
    for (const std::string& line : lines(app->fullLog())) {
        SCOPED_TRACE(line);
        if (std::regex_match(line, runLine))
            ++starts;
        else if (std::regex_match(line, clientLine))
            ++clients;
        else if (std::regex_match(line, exchange))
            ++exchanges;
        else
            ADD_FAILURE() << "a line that is neither a start line nor an exchange";
    }
    EXPECT_EQ(starts, 1) << app->fullLog();
    EXPECT_EQ(clients, 1);
    // A minimum, so further requests do not fail the test, while the start lines must come exactly
    // once.
    EXPECT_GE(exchanges, 8) << "one line per exchange";
}

TEST(Terminal, ASecondMakeRunBesideAServerHoldingTheDefaultDatabaseSaysSoInOneLine) {
    E2eWorld world(E2eWorld::Server::NotYetStarted);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both processes get these folders, so they agree on the default database and leave the user's
    // own home alone.
    env.insert("HOME", QString::fromStdString((world.root() / "home").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((world.root() / "data").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((world.root() / "runtime").string()));
    // The first: a server of the user's own, on another port, with the default database.
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, so the clash is over the database and not over the
    // world's port.
    first.start(QUILLORAS_E2E_SERVER, {"--port", "0"});
    ASSERT_TRUE(first.waitForStarted(10000));
    QByteArray said;
    // Output may arrive in pieces, so it is gathered until the words appear. The loop also ends
    // when nothing comes for 30 seconds or the server exits, which the assertion below reports.
    while (!said.contains("listening on") && first.waitForReadyRead(30000))
        said += first.readAll();
    ASSERT_TRUE(said.contains("listening on")) << said.toStdString();

    // The second make run, whose settings name the world's port.
    env.insert("QUILLORAS_BUILD_DIR", QString::fromStdString(buildDirectory(world).string()));
    env.insert("QUILLORAS_AUTOMATION_RESOURCES",
               QString::fromStdString((world.root() / "resources").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess run;
    run.setProcessEnvironment(env);
    // With both channels merged, the count of one line below covers standard error as well as
    // standard output.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QUILLORAS_SCRIPTS_RUN, {});
    ASSERT_TRUE(run.waitForFinished(60000));
    const std::string out = run.readAll().toStdString();
    EXPECT_EQ(run.exitCode(), 1) << out;
    const auto printed = lines(out);
    // Must be an ASSERT, as printed[0] is read next.
    ASSERT_EQ(printed.size(), 1u) << out;
    EXPECT_TRUE(std::regex_match(
        printed[0], std::regex("^run: the content server did not start: the database .*/data/"
                               "quilloras-content-server/content\\.db is in use by another "
                               "content server; stop that one, or give this one another --db$")))
        << out;
    first.terminate();
    first.waitForFinished(10000);
}
