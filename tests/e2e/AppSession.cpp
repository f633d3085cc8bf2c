/*
 * Runs the app and its content server as child processes inside one temporary folder, and drives
 * the app over a local socket with one line of JSON per request and per answer. E2eWorld builds
 * the folder, settles the server's port and then copies the resources with that port written in;
 * launch() hands the folder to an AppProcess, which connects to the app's socket. Actions and
 * screen reads all pass through request(), and the waiting helpers poll state() for a fresh
 * Screen, a snapshot that sends nothing itself. Failed launches and refused actions are recorded
 * as GoogleTest failures instead of thrown, so a test carries on with false or the last screen
 * seen. The world has to outlive its apps, because its destructor stops the server and may remove
 * their folder.
 */
#include "AppSession.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/prctl.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono;

// A file that cannot be opened yields an empty string, so polling a log that does not exist yet
// simply finds nothing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace {

// Replaces the whole file. The settings are rewritten this way, and a port with fewer digits makes
// the text shorter than what was there before.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

/// A child that outlives a killed test (a CTest timeout) would keep its port and files.
void dieWithTheTest(QProcess& process) {
    // The modifier runs in the child between fork and exec, so it has to be installed before
    // start(). The setting survives exec, which lets a wrapper that execs the app hand it on, but
    // processes forked later do not inherit it. Linux ties the signal to the thread that started
    // the child, so that thread must live as long as the child should.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// A missing key or a value that is not a string gives an empty string, which is why the lookups
// below chain through absent objects without checking.
std::string str(const QJsonValue& v) {
    return v.toString().toStdString();
}

/// The last lines of a log, without the reply parser's chatter.
std::string tail(const std::string& log, std::size_t lines = 40) {
    // Chatter is dropped before the lines are counted, so the limit applies to useful lines only.
    std::vector<std::string> kept;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("PARSE STRING", 0) != 0)
            kept.push_back(line);
    std::string out;
    // The size is compared first because the subtraction is unsigned: 100 kept lines start at
    // index 60, while 10 - 40 would wrap to a huge index and print nothing.
    for (std::size_t i = kept.size() > lines ? kept.size() - lines : 0; i < kept.size(); ++i)
        out += kept[i] + "\n";
    return out;
}

} // namespace

// ---- Screen

std::string Screen::alertMessage() const {
    // The last array entry counts as the front alert, here and in alertButtons(); sheetButtons()
    // reads the sheets the same way.
    const QJsonArray a = alerts();
    return a.isEmpty() ? std::string() : str(a.last().toObject()["message"]);
}

// An empty result means either that no sheet is up or that the front one lists no buttons;
// sheets() tells the two apart.
std::vector<std::string> Screen::sheetButtons() const {
    std::vector<std::string> out;
    const QJsonArray s = sheets();
    if (!s.isEmpty())
        for (const auto& b : s.last().toObject()["buttons"].toArray())
            out.push_back(str(b));
    return out;
}

std::vector<std::string> Screen::alertButtons() const {
    std::vector<std::string> out;
    const QJsonArray a = alerts();
    if (!a.isEmpty())
        for (const auto& b : a.last().toObject()["buttons"].toArray())
            out.push_back(str(b));
    return out;
}

QJsonObject Screen::widget(const std::string& name) const {
    for (const auto& w : raw["widgets"].toArray())
        if (str(w.toObject()["name"]) == name)
            return w.toObject();
    return {};
}

// Gives an empty string both for a missing widget and for one without text; has() separates the
// cases.
std::string Screen::text(const std::string& name) const {
    return str(widget(name)["text"]);
}

// The first widget carrying a row count is taken as the front table. -1 means no table at all,
// while 0 is a table that is present but empty.
int Screen::rowCount() const {
    for (const auto& w : raw["widgets"].toArray())
        if (w.toObject().contains("rowCount"))
            return w.toObject()["rowCount"].toInt();
    return -1;
}

// Covers the rows in view, so the list can be shorter than rowCount(). Stopping at the first
// widget with rows keeps the texts of two tables from being mixed.
std::vector<std::string> Screen::rowTexts() const {
    std::vector<std::string> out;
    for (const auto& w : raw["widgets"].toArray())
        if (w.toObject().contains("rows")) {
            for (const auto& r : w.toObject()["rows"].toArray())
                out.push_back(str(r.toObject()["text"]));
            break;
        }
    return out;
}

// Looks in section 0 of the first table only. A row that is out of view is not in the list and
// gives an empty string, just like a row without an accessory.
std::string Screen::accessoryName(int row) const {
    for (const auto& w : raw["widgets"].toArray())
        if (w.toObject().contains("rows")) {
            for (const auto& r : w.toObject()["rows"].toArray())
                if (r.toObject()["section"].toInt() == 0 && r.toObject()["row"].toInt() == row)
                    return str(r.toObject()["accessoryName"]);
            break;
        }
    return {};
}

// waitFor() treats this like a busy app, so a condition is not tried against the screen lying
// behind the loading sheet.
bool Screen::loading() const {
    // By name as well as by text: in another language the labels read otherwise.
    for (const auto& w : raw["widgets"].toArray()) {
        const std::string name = str(w.toObject()["name"]);
        if (str(w.toObject()["text"]) == "Loading..." || name == "loadingTitle" ||
            name == "loadingLabel")
            return true;
    }
    return false;
}

// ---- AppProcess

AppProcess::AppProcess(const fs::path& root, int launch, const LaunchOptions& options) {
    // The launch number keeps the socket and log of each launch apart (launch 2 uses app-2.sock
    // and app-2.log), while the home, data and config folders below are shared, so a second launch
    // finds what the first one saved.
    const fs::path socketPath = root / ("app-" + std::to_string(launch) + ".sock");
    logPath_ = root / ("app-" + std::to_string(launch) + ".log");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto set = [&](const char* key, const fs::path& value) {
        env.insert(key, QString::fromStdString(value.string()));
    };
    set("HOME", root / "home");
    set("XDG_DATA_HOME", root / "data");
    set("XDG_CONFIG_HOME", root / "config");
    set("XDG_RUNTIME_DIR", root / "runtime");
    set("QUILLORAS_AUTOMATION_SOCKET", socketPath);
    set("QUILLORAS_AUTOMATION_RESOURCES", root / "resources");
    // The app speaks the language of the texts the tests look for, whatever the desktop running
    // them speaks; a test of another language says so in its options.
    for (const char* key : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(key);
    // LANG ranks below the three variables just removed when the message language is chosen, so it
    // would have no effect if one of them were still set.
    env.insert("LANG", "C.UTF-8");
    if (options.display.empty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QString::fromStdString(options.display));
    }
    // Inserted last so that a test can override any value set above, LANG included.
    for (const auto& [key, value] : options.environment)
        env.insert(QString::fromStdString(key), QString::fromStdString(value));
    // QProcess applies the environment, the output file and the child modifier when it starts the
    // child, so all of them are set before start().
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Writing to a file rather than a pipe means the app cannot block on a full pipe while the
    // test is not reading, and the log can be read at any moment.
    process_.setStandardOutputFile(QString::fromStdString(logPath_.string()));
    dieWithTheTest(process_);
    // A full command takes precedence over a wrapper, and the test build's path is not passed to
    // it.
    if (!options.command.empty()) {
        QStringList args;
        for (std::size_t i = 1; i < options.command.size(); ++i)
            args << QString::fromStdString(options.command[i]);
        process_.start(QString::fromStdString(options.command.front()), args);
    } else if (options.wrapper.empty()) {
        process_.start(QUILLORAS_E2E_APP, {});
    } else {
        // The first element is the program and the rest are its arguments, with the app's path
        // added last: {"taskset", "-c", "0,1"} runs taskset -c 0,1 followed by the app.
        QStringList args;
        for (std::size_t i = 1; i < options.wrapper.size(); ++i)
            args << QString::fromStdString(options.wrapper[i]);
        args << QUILLORAS_E2E_APP;
        process_.start(QString::fromStdString(options.wrapper.front()), args);
    }
    if (!process_.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << QUILLORAS_E2E_APP;
        return;
    }
    // The process counts as started before the app has opened its socket, so connecting is
    // retried: up to 200 ms per attempt and a 50 ms pause, for 20 seconds overall.
    const auto deadline = steady_clock::now() + seconds(20);
    while (steady_clock::now() < deadline && process_.state() == QProcess::Running) {
        socket_.connectToServer(QString::fromStdString(socketPath.string()));
        if (socket_.waitForConnected(200))
            return;
        std::this_thread::sleep_for(milliseconds(50));
    }
    ADD_FAILURE() << "the app's automation channel did not open\n" << log();
}

// An app still running here is killed without being asked; a test that cares about the exit status
// calls quit() first. The wait lets the process be gone before the world removes its folder.
AppProcess::~AppProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool AppProcess::running() const {
    return process_.state() == QProcess::Running;
}

std::string AppProcess::fullLog() const {
    return readFile(logPath_);
}

std::string AppProcess::log() const {
    return tail(readFile(logPath_));
}

// Requests and answers run in lockstep: answers carry no identifier that is checked here, so each
// one has to be read before the next request is written. Failures come back as an object with "ok"
// false, the same shape as a refusal, so callers need only one test.
QJsonObject AppProcess::request(const QJsonObject& request) {
    if (socket_.state() != QLocalSocket::ConnectedState) {
        // Said once, with what the app wrote last (a crash report, typically).
        if (!channelLost_ && !exitExpected_)
            ADD_FAILURE() << "the app's automation channel is closed; the app "
                          << (running() ? "still runs" : "has ended") << "\n"
                          << log();
        channelLost_ = true;
        return {{"ok", false}, {"error", "closed"}};
    }
    // Compact JSON contains no raw line breaks, so the newline marks the end of the request.
    socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket_.flush();
    const auto deadline = steady_clock::now() + seconds(30);
    // An answer may arrive in pieces, so the loop waits for a complete line. The buffer is checked
    // before the socket's state, so an answer sent just before the app closed the channel is still
    // read. Short waits of 100 ms let the deadline and a disconnect be noticed.
    while (!socket_.canReadLine()) {
        if (steady_clock::now() > deadline || socket_.state() != QLocalSocket::ConnectedState) {
            if (!channelLost_ && !exitExpected_)
                ADD_FAILURE() << "no answer to "
                              << QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString()
                              << "; the app " << (running() ? "still runs" : "has ended") << "\n"
                              << log();
            channelLost_ = true;
            return {{"ok", false}, {"error", "no answer"}};
        }
        socket_.waitForReadyRead(100);
    }
    // A line that is not a JSON object turns into an empty object, which callers read as "ok"
    // being false.
    return QJsonDocument::fromJson(socket_.readLine()).object();
}

// After a failed request the names are empty and busy is false, so a condition that accepts
// anything holds at once instead of using up its timeout.
Screen AppProcess::state() {
    Screen s;
    s.raw = request({{"op", "state"}});
    s.screen = str(s.raw["screen"]);
    s.title = str(s.raw["title"]);
    s.busy = s.raw["busy"].toBool();
    return s;
}

QJsonObject AppProcess::audio() {
    return request({{"op", "audio"}});
}

// The condition is evaluated only on an idle screen with no loading sheet. The deadline is checked
// after a failed try, so the screen is read at least once even with a zero timeout, and a slow
// answer can stretch the wait beyond it. A timeout records no failure of its own; a caller that
// cares passes matched.
Screen AppProcess::waitFor(const std::function<bool(const Screen&)>& condition,
                           milliseconds timeout, bool* matched) {
    const auto deadline = steady_clock::now() + timeout;
    Screen s;
    for (;;) {
        s = state();
        if (!s.busy && !s.loading() && condition(s)) {
            if (matched)
                *matched = true;
            return s;
        }
        if (steady_clock::now() > deadline || !running()) {
            if (matched)
                *matched = false;
            return s;
        }
        std::this_thread::sleep_for(milliseconds(40));
    }
}

Screen AppProcess::waitForAny(const std::function<bool(const Screen&)>& condition,
                              milliseconds timeout, bool* matched) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        Screen s = state();
        // Kept in a variable so that matched reports the very evaluation that ended the loop,
        // including a condition that comes true on the last try.
        const bool ok = condition(s);
        if (ok || steady_clock::now() > deadline || !running()) {
            if (matched)
                *matched = ok;
            return s;
        }
        std::this_thread::sleep_for(milliseconds(40));
    }
}

// The outcome of the wait is ignored: if the app is still busy after 20 seconds, the action is
// sent anyway and the app's answer decides.
bool AppProcess::begin(QJsonObject req) {
    waitFor([](const Screen&) { return true; }, seconds(20));
    return now(std::move(req));
}

// Refusals are retried every 40 ms for 5 seconds. Unlike act(), it never waits for the app to be
// idle, because an exchange could keep the app busy for the whole time the test wants to act in.
bool AppProcess::now(QJsonObject req) {
    const auto deadline = steady_clock::now() + seconds(5);
    for (;;) {
        const QJsonObject answer = request(req);
        if (answer["ok"].toBool())
            return true;
        if (steady_clock::now() > deadline || !running()) {
            ADD_FAILURE() << QJsonDocument(req).toJson(QJsonDocument::Compact).toStdString() << ": "
                          << str(answer["error"]);
            return false;
        }
        std::this_thread::sleep_for(milliseconds(40));
    }
}

Screen AppProcess::expectScreen(const std::string& screenClass, const std::string& title) {
    bool matched = false;
    Screen s = waitFor(
        [&](const Screen& x) {
            // An empty title matches any title, so callers can check the class alone.
            return x.screen == screenClass && (title.empty() || x.title == title);
        },
        seconds(20), &matched);
    EXPECT_TRUE(matched) << "expected " << screenClass << " \"" << title << "\", the app shows "
                         << s.screen << " \"" << s.title << "\" (alert: \"" << s.alertMessage()
                         << "\")\n"
                         << QJsonDocument(s.raw).toJson().toStdString();
    return s;
}

// Backs the action methods below. True means the channel took the action; the wait that follows
// gives it up to 30 seconds to run, but its outcome does not change the result.
bool AppProcess::act(QJsonObject req) {
    // A refused action is tried again for a while: a busy app, or a target still covered by a
    // screen sliding away, takes it a moment later, as a user's second tap would.
    const auto deadline = steady_clock::now() + seconds(5);
    // The 5 seconds are counted from before the first idle wait. If that wait takes 6 seconds and
    // the action is then refused, it fails without another try.
    for (;;) {
        // Wait out a running transition so the tap lands on the screen that is arriving.
        waitFor([](const Screen&) { return true; }, seconds(20));
        const QJsonObject answer = request(req);
        if (answer["ok"].toBool()) {
            // Taken: wait until it has run (the app may now be inside a request).
            waitFor([](const Screen&) { return true; }, seconds(30));
            return true;
        }
        if (steady_clock::now() > deadline || !running()) {
            ADD_FAILURE() << QJsonDocument(req).toJson(QJsonDocument::Compact).toStdString() << ": "
                          << str(answer["error"]);
            return false;
        }
        std::this_thread::sleep_for(milliseconds(40));
    }
}

bool AppProcess::tap(const std::string& name) {
    return act({{"op", "tap"}, {"name", QString::fromStdString(name)}});
}
// Uses the same "tap" request as tap(), with the target given by its text instead of its name.
bool AppProcess::tapText(const std::string& text) {
    return act({{"op", "tap"}, {"text", QString::fromStdString(text)}});
}
bool AppProcess::tapRow(int row, int section) {
    return act({{"op", "tapRow"}, {"row", row}, {"section", section}});
}
bool AppProcess::tapAccessory(int row, int section) {
    return act({{"op", "tapAccessory"}, {"row", row}, {"section", section}});
}
bool AppProcess::scrollTo(int row, int section) {
    return act({{"op", "scroll"}, {"row", row}, {"section", section}});
}
bool AppProcess::type(const std::string& name, const std::string& text, bool submit) {
    return act({{"op", "type"},
                {"name", QString::fromStdString(name)},
                {"text", QString::fromStdString(text)},
                {"submit", submit}});
}
bool AppProcess::pressAlert(int index) {
    return act({{"op", "alert"}, {"index", index}});
}
bool AppProcess::pressSheet(int index) {
    return act({{"op", "sheet"}, {"index", index}});
}
bool AppProcess::pick(const std::string& name, int row) {
    return act({{"op", "pick"}, {"name", QString::fromStdString(name)}, {"row", row}});
}

bool AppProcess::hover(const std::string& name) {
    return act({{"op", "pointer"}, {"action", "hover"}, {"name", QString::fromStdString(name)}});
}
bool AppProcess::hoverRow(int row) {
    return act({{"op", "pointer"}, {"action", "hover"}, {"row", row}});
}
// Press and release are separate requests, so a test can inspect the pressed look in between;
// releaseAway() or its row form ends the press.
bool AppProcess::pressDown(const std::string& name) {
    return act({{"op", "pointer"}, {"action", "press"}, {"name", QString::fromStdString(name)}});
}
bool AppProcess::pressDownRow(int row) {
    return act({{"op", "pointer"}, {"action", "press"}, {"row", row}});
}
bool AppProcess::releaseAway(const std::string& name) {
    return act(
        {{"op", "pointer"}, {"action", "releaseAway"}, {"name", QString::fromStdString(name)}});
}
bool AppProcess::releaseAwayRow(int row) {
    return act({{"op", "pointer"}, {"action", "releaseAway"}, {"row", row}});
}

void AppProcess::screenshot(const std::string& name) {
    const char* folder = std::getenv("QUILLORAS_E2E_SCREENSHOTS");
    // A variable that is set but empty counts as unset.
    if (!folder || !*folder)
        return;
    fs::create_directories(folder);
    // The app writes the file, and a relative path would depend on that process's working
    // directory.
    const fs::path path = fs::absolute(fs::path(folder) / (name + ".png"));
    // Taken once the app is idle (no transition half way, no request under way) and the
    // animations that follow a tap (a panel sliding in, a sheet rising) have ended.
    waitFor([](const Screen&) { return true; }, seconds(20));
    std::this_thread::sleep_for(milliseconds(800));
    // Sent straight through request(), so a refusal is not retried and fails the test.
    const QJsonObject answer =
        request({{"op", "screenshot"}, {"path", QString::fromStdString(path.string())}});
    EXPECT_TRUE(answer["ok"].toBool()) << name << ": " << str(answer["error"]);
}

bool AppProcess::key(const std::string& keys) {
    return act({{"op", "key"}, {"keys", QString::fromStdString(keys)}});
}

// Once finish() has stored a status, another call sends nothing and returns the same number.
int AppProcess::quit() {
    if (!finished_ && running()) {
        const QJsonObject answer = request({{"op", "quit"}});
        EXPECT_TRUE(answer["ok"].toBool()) << str(answer["error"]);
    }
    return finish();
}

// Sends nothing to the app. expectExit() belongs before the action that ends it, because act()
// keeps polling the screen after the action and would otherwise record the closed channel as a
// failure.
int AppProcess::waitForExit() {
    return finish();
}

// Waits for the process once and stores the result; finished_ makes later calls return it
// immediately.
int AppProcess::finish() {
    if (!finished_) {
        if (!process_.waitForFinished(20000)) {
            ADD_FAILURE() << "the app did not end after its window closed\n" << log();
            process_.kill();
            process_.waitForFinished(5000);
            exitStatus_ = -1;
        } else {
            // The exit code is meaningful only after a normal exit: an app returning 3 gives 3,
            // while one ended by a crash gives -1, the same as one that had to be killed.
            exitStatus_ = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        }
        finished_ = true;
    }
    return exitStatus_;
}

// ---- E2eWorld

E2eWorld::E2eWorld(Server server, std::vector<std::string> serverArguments)
    : serverArguments_(std::move(serverArguments)) {
    // mkdtemp() overwrites the X's in place, so it needs a writable string, which afterwards holds
    // the real folder name.
    std::string pattern = (fs::temp_directory_path() / "quilloras-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    // Set only after success; an empty root_ tells the destructor that there is nothing to remove.
    root_ = pattern;
    for (const char* sub : {"home/Pictures", "data/contacts", "config", "runtime", "outbox"})
        fs::create_directories(root_ / sub);
    // The XDG rules want the runtime directory open to its owner alone, whereas
    // create_directories() follows the umask.
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // Qt looks up the pictures location in this file, under XDG_CONFIG_HOME. $HOME is written
    // literally and resolved by the reader, which leads to pictures().
    writeFile(root_ / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");

    // The port has to be known before writeResources() puts it into the settings, so the server,
    // or the choice of a port, comes first.
    if (server == Server::Running) {
        if (!startServer())
            return;
    } else {
        // A port nothing listens on: bound once by us and let go.
        QTcpServer probe;
        // Port 0 lets the system pick a free one. The probe closes at the end of this block,
        // leaving the number in port_ for a later startServer().
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            ADD_FAILURE() << "no free loopback port";
            return;
        }
        port_ = probe.serverPort();
    }
    writeResources();
}

// With port_ still 0 the server picks its own port, which is then read from its log; with a port
// already set, the server is asked for that one, so a restart matches the settings written
// earlier.
bool E2eWorld::startServer() {
    const fs::path serverLog = root_ / "server.log";
    // The file is truncated at each start, so the search below cannot match the line of an earlier
    // run, and serverLog() covers the latest start only.
    server_.setStandardErrorFile(QString::fromStdString(serverLog.string()));
    server_.setStandardOutputFile(QProcess::nullDevice());
    dieWithTheTest(server_);
    QStringList arguments{"--port",   QString::number(port_),
                          "--db",     QString::fromStdString((root_ / "content.db").string()),
                          "--outbox", QString::fromStdString(outbox().string())};
    for (const std::string& a : serverArguments_)
        arguments << QString::fromStdString(a);
    server_.start(QUILLORAS_E2E_SERVER, arguments);
    if (!server_.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << QUILLORAS_E2E_SERVER;
        return false;
    }
    const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
    const auto deadline = steady_clock::now() + seconds(20);
    // port_ doubles as the "not found yet" marker of the loop, so the requested port is set aside
    // and put back on failure, leaving the settings and port_ in agreement.
    const int wanted = port_;
    port_ = 0;
    while (port_ == 0 && steady_clock::now() < deadline && server_.state() == QProcess::Running) {
        std::smatch m;
        const std::string text = readFile(serverLog);
        if (std::regex_search(text, m, listening))
            port_ = std::stoi(m[1]);
        else
            std::this_thread::sleep_for(milliseconds(20));
    }
    if (port_ == 0) {
        ADD_FAILURE() << "the content server did not start:\n" << readFile(serverLog);
        port_ = wanted;
        return false;
    }
    return true;
}

// Suits one call per world: the copy throws if a file already exists at its destination.
void E2eWorld::writeResources() {
    // The shipped resources, with the settings pointing at this server.
    fs::copy(QUILLORAS_RESOURCES_DIR, root_ / "resources", fs::copy_options::recursive);
    const fs::path settings = root_ / "resources" / "WallpaperRingtoneBaseProperties.plist";
    std::string plist = readFile(settings);
    const std::string shipped = "http://127.0.0.1:8642/";
    const std::string ours = "http://127.0.0.1:" + std::to_string(port_) + "/";
    // The search resumes after the inserted text. If the server happens to get port 8642, the new
    // text equals the old, and searching from the same place would find it forever. The closing
    // slash in both strings keeps a port from matching the start of a longer one.
    for (std::size_t at = plist.find(shipped); at != std::string::npos;
         at = plist.find(shipped, at + ours.size()))
        plist.replace(at, shipped.size(), ours);
    writeFile(settings, plist);
}

// port_ holds the port currently written in the settings and is the text searched for, so it is
// updated last; that lets calls follow one another, from 40001 to 40002 and on to a third.
void E2eWorld::serveFrom(int port) {
    const fs::path settings = root_ / "resources" / "WallpaperRingtoneBaseProperties.plist";
    std::string plist = readFile(settings);
    const std::string was = "http://127.0.0.1:" + std::to_string(port_) + "/";
    const std::string now = "http://127.0.0.1:" + std::to_string(port) + "/";
    for (std::size_t at = plist.find(was); at != std::string::npos;
         at = plist.find(was, at + now.size()))
        plist.replace(at, was.size(), now);
    writeFile(settings, plist);
    port_ = port;
}

// The state is checked because processId() is 0 for a process that is not running, and kill() with
// 0 would stop the test's own process group.
void E2eWorld::stallServer() {
    if (server_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP);
}

void E2eWorld::resumeServer() {
    if (server_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(server_.processId()), SIGCONT);
}

// Can be called repeatedly, and the destructor does so. port_ is left as it is, so startServer()
// brings the server back where the app's settings expect it.
void E2eWorld::stopServer() {
    if (server_.state() == QProcess::NotRunning)
        return;
    // A stalled server would only see its SIGTERM once resumed.
    resumeServer();
    server_.terminate();
    if (!server_.waitForFinished(10000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

E2eWorld::~E2eWorld() {
    // The server goes first so that it is no longer writing into the folder being removed.
    stopServer();
    // Kept when a test failed, for its logs.
    if (!root_.empty() && !::testing::Test::HasFailure()) {
        // With an error code, a file that cannot be removed does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    } else if (!root_.empty()) {
        std::cerr << "e2e: the run's files are kept in " << root_ << "\n";
    }
}

std::unique_ptr<AppProcess> E2eWorld::launch(const LaunchOptions& options) {
    return std::make_unique<AppProcess>(root_, ++launches_, options);
}

std::string E2eWorld::serverLog() const {
    return readFile(root_ / "server.log");
}

int E2eWorld::requestsOf(int requestId) const {
    const std::string log = serverLog();
    // The spaces on both sides make the number match whole: looking for 1 does not count a line
    // with request=12.
    const std::string needle = " request=" + std::to_string(requestId) + " ";
    int count = 0;
    for (std::size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
        ++count;
    return count;
}

std::vector<std::string> E2eWorld::sentMessages() const {
    // Waiting in the outbox, or wherever a server delivering mail has moved it since (being
    // sent, sent, failed), in the order of their names.
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(outbox(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, so a file moved away between being listed and being examined is
        // skipped without ending the walk.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path().extension() == ".eml" &&
            name.front() != '.' && it->path().parent_path().filename() != "retry")
            files.emplace_back(name, it->path());
    }
    // Pairs compare by name first, so the order does not depend on which folder a message has
    // reached.
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(readFile(f.second));
    return out;
}

// A second call with the same file name replaces the earlier card.
void E2eWorld::addContact(const std::string& fileName, const std::string& vcard) {
    writeFile(contacts() / fileName, vcard);
}

// Builds on waitFor(), so an alert counts only once the app is idle and no loading sheet is up.
Screen waitForAlert(AppProcess& app, std::chrono::seconds timeout) {
    bool matched = false;
    const Screen s =
        app.waitFor([](const Screen& x) { return !x.alerts().isEmpty(); }, timeout, &matched);
    EXPECT_TRUE(matched) << "no alert came up; the app shows " << s.screen << "\n" << app.log();
    return s;
}

Screen waitForMainMenu(AppProcess& app, int rows) {
    bool matched = false;
    const Screen s = app.waitFor(
        [rows](const Screen& x) {
            // With rows 0 any filled table will do, and both -1 (no table) and 0 (still empty)
            // keep the wait going; with rows 10 the count must be exactly 10.
            return x.title == "Main Menu" && (rows > 0 ? x.rowCount() == rows : x.rowCount() > 0);
        },
        std::chrono::seconds(20), &matched);
    EXPECT_TRUE(matched) << "the main menu did not come up\n" << app.log();
    return s;
}
