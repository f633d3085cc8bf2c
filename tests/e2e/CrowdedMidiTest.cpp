// A hostile server's MIDI tones, tapped in a list: one of five million notes at once is refused
// as a tone that does not play; one of nine hundred thousand plays, its notes sent to the
// synthesiser off the UI thread, which keeps answering meanwhile.

#include "CrowdedMidi.h"
#include "AppSession.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr int kRingtoneRows = 9;
constexpr int kNightDrive = 1;
constexpr int kOldPhone = 3;

/// The demo catalogue with two of its tone files replaced, in a folder of the test's own.
class HostileCatalogue {
  public:
    HostileCatalogue() {
        std::string pattern = (fs::temp_directory_path() / "quilloras-midi-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        dir_ = fs::path(pattern) / "catalogue";
        fs::copy(QUILLORAS_DEMO_CATALOGUE_DIR, dir_, fs::copy_options::recursive);
    }
    ~HostileCatalogue() {
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_.parent_path(), ec);
    }
    void replace(const std::string& file, const std::vector<unsigned char>& bytes) {
        std::ofstream out(dir_ / file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const fs::path& dir() const { return dir_; }

  private:
    fs::path dir_;
};

/// CPU time so far of the app's thread of that name, in seconds; -1 when there is none.
double threadCpuSeconds(qint64 pid, const std::string& name) {
    std::error_code ec;
    for (const auto& task :
         fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string n;
        std::getline(comm, n);
        if (n != name)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // After the name in parentheses: state, then fields 4 to 13, then utime and stime.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 13; ++i)
            rest >> field;
        rest >> utime >> stime;
        return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

std::string buttonImage(const Screen& s) {
    return s.widget("stopPlayButton")["image"].toString().toStdString();
}

} // namespace

TEST(CrowdedMidi, FiveMillionNotesAreRefusedAndNineHundredThousandPlayOffTheUiThread) {
    HostileCatalogue catalogue;
    ASSERT_FALSE(catalogue.dir().empty());
    catalogue.replace("tones/old-phone.wav", crowdedmidi::notesAtOnce(5'000'000));
    catalogue.replace("tones/night-drive.wav", crowdedmidi::notesAtOnce(900'000));
    E2eWorld world(E2eWorld::Server::Running, {"--catalogue", catalogue.dir().string()});
    auto app = world.launch();
    app->waitFor(
        [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() == kMainRows; });
    ASSERT_TRUE(app->tapRow(kRingtones));
    app->waitFor(
        [](const Screen& s) { return s.title == "Ringtones" && s.rowCount() == kRingtoneRows; });

    // Refused: the panel offers play, as for any tone that does not play, and says nothing more.
    ASSERT_TRUE(app->tapRow(kOldPhone));
    bool matched = false;
    Screen s = app->waitFor(
        [](const Screen& x) {
            return x.text("playingTitle") == "Old Phone" && buttonImage(x) == "icon_play.png";
        },
        seconds(30), &matched);
    EXPECT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString();
    EXPECT_TRUE(s.alerts().isEmpty()) << s.alertMessage();
    EXPECT_NE(app->fullLog().find("a MIDI tone of more than 1000000 events is not played"),
              std::string::npos)
        << app->log();

    // Played: the synthesiser works through the notes on its own thread while the window
    // answers; the tone's panel shows it playing.
    ASSERT_TRUE(app->tapRow(kNightDrive));
    s = app->waitFor(
        [](const Screen& x) {
            return x.text("playingTitle") == "Night Drive" && buttonImage(x) == "icon_stop.png";
        },
        seconds(30), &matched);
    EXPECT_TRUE(matched) << QJsonDocument(s.raw).toJson().toStdString();
    const double renderStart = threadCpuSeconds(app->pid(), "quilloras-midi");
    ASSERT_GE(renderStart, 0.0) << "no MIDI rendering thread";
    double longest = 0;
    double rendered = 0;
    auto last = steady_clock::now();
    // The window is asked what it shows, again and again, while the renderer has the notes.
    for (int i = 0; i < 2000 && rendered < 1.0; ++i) {
        s = app->state();
        const auto now = steady_clock::now();
        longest = std::max(longest, duration<double>(now - last).count());
        last = now;
        const double cpu = threadCpuSeconds(app->pid(), "quilloras-midi");
        if (cpu < 0)
            break; // the tone has gone
        rendered = cpu - renderStart;
    }
    std::printf(
        "while the renderer worked %.2f s on the notes, the window answered within %.0f ms\n",
        rendered, longest * 1000);
    EXPECT_GE(rendered, 1.0) << "the notes were sent to the synthesiser elsewhere";
    // A freeze detector, not a speed target: the UI thread used to be busy for the whole burst.
    EXPECT_LT(longest, 2.0);
    ASSERT_TRUE(app->tap("stopPlayButton"));
    s = app->waitFor([](const Screen& x) { return buttonImage(x) == "icon_play.png"; });
    EXPECT_EQ(buttonImage(s), "icon_play.png");
    EXPECT_EQ(app->quit(), 0) << app->log();
}
