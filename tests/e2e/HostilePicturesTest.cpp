// A hostile content server's pictures, through the real program: a category whose row pictures
// are an SVG embedding huge PNGs, an SVG naming a local picture and FIFOs, or a progressive
// JPEG repeating one scan thousands of times. The user opens the category from the main menu;
// the list must come up and answer while the pictures are refused, nothing local may be opened,
// and the app's peak memory (read from outside, /proc/PID/status) must stay small. Were the
// pictures decoded on the UI thread the state query would not be answered before the guard's
// 20 s; were a FIFO opened, the watch frees the blocked open and records it instead of hanging.

#include "AppSession.h"
#include "CatalogueReplies.h"
#include "FifoWatch.h"
#include "LoopbackHttpServer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

std::string encode(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes.toStdString();
}

/// A progressive JPEG with its last scan repeated: libjpeg only warns of the bogus progression
/// and decodes every copy, each a pass over the whole picture.
std::string repeatedScans(const std::string& jpeg, int copies) {
    const std::size_t last = jpeg.rfind("\xff\xda");
    const std::size_t end = jpeg.size() - 2; // before the end-of-image marker
    std::string out = jpeg.substr(0, end);
    const std::string scan = jpeg.substr(last, end - last);
    out.reserve(out.size() + scan.size() * std::size_t(copies) + 2);
    for (int i = 0; i < copies; ++i)
        out += scan;
    return out + "\xff\xd9";
}

/// Peak resident memory of a process in kB (VmHWM), 0 when unreadable.
long peakKb(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

/// The app measured for its own memory: under AddressSanitizer freed blocks are kept aside (256 MB
/// by default) before they are reused, which would count refused pictures as held.
LaunchOptions ownMemory() {
    LaunchOptions options;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment.emplace_back("ASAN_OPTIONS", std::string(asan && *asan ? asan : "") +
                                                         (asan && *asan ? ":" : "") +
                                                         "quarantine_size_mb=16");
    return options;
}

/// A picture page (layout 2) with one picture per row.
std::string picturePage(const std::vector<std::string>& pictures) {
    ResponseWriter w;
    const auto count = static_cast<std::int64_t>(pictures.size());
    w.integer(0).integer(2).integer(0).string("pictures").integer(0).integer(count);
    for (int i = 0; i < 7; ++i)
        w.integer(0);
    w.integer(60).integer(count);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        w.string("img" + std::to_string(i)).string("Picture " + std::to_string(i)).integer(0);
        w.integer(static_cast<std::int64_t>(pictures[i].size())).bytes(pictures[i]);
    }
    return std::move(w).take();
}

/// What a hostile picture may try to open on the user's machine: a real picture, and two FIFOs
/// that tell whether anything opened them.
struct LocalBait {
    explicit LocalBait(const fs::path& root)
        : dir(root / "local"), red(dir / "red.png"),
          watch((fs::create_directories(dir),
                 std::vector<fs::path>{dir / "fifo.png", dir / "fifo.svg"})) {
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(Qt::red);
        std::ofstream(red, std::ios::binary) << encode(image, "png");
    }
    const fs::path dir, red;
    FifoWatch watch;
};

} // namespace

enum class Attack { HugeSvg, LocalSvg, RepeatedScans, All };

class HostilePictures : public ::testing::TestWithParam<Attack> {};

// Each attack alone (so that each shows what it does to the old decoder) and all three together.
TEST_P(HostilePictures, ACategoryOfThemOpensAnswersAndOpensNothingLocal) {
    const Attack attack = GetParam();
    E2eWorld world(E2eWorld::Server::NotYetStarted);
    LocalBait bait(world.root());
    const fs::path& dir = bait.dir;
    const fs::path& red = bait.red;
    FifoWatch& watch = bait.watch;

    std::vector<std::string> pictures;
    if (attack == Attack::HugeSvg || attack == Attack::All) {
        // Eight 5000x5000 PNGs of a few kB each, drawn at full size by an SVG reader: 800 MB.
        QImage huge(5000, 5000, QImage::Format_RGB32);
        huge.fill(Qt::blue);
        const QByteArray hugePng = QByteArray::fromStdString(encode(huge, "png")).toBase64();
        std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' "
                          "xmlns:xlink='http://www.w3.org/1999/xlink' width='5000' height='5000'>";
        for (int i = 0; i < 8; ++i)
            svg += "<image width='5000' height='5000' xlink:href='data:image/png;base64," +
                   hugePng.toStdString() + "'/>";
        pictures.push_back(svg + "</svg>");
    }
    if (attack == Attack::LocalSvg || attack == Attack::All)
        pictures.push_back(
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
            "width='60' height='60'><image width='60' height='60' xlink:href='" +
            red.string() + "'/><image width='60' height='60' xlink:href='" +
            (dir / "fifo.png").string() + "'/><image width='60' height='60' xlink:href='file://" +
            (dir / "fifo.svg").string() + "'/></svg>");
    if (attack == Attack::RepeatedScans || attack == Attack::All) {
        // 3000x3000 of one colour, whose last scan codes in a few bytes, repeated 20,000 times:
        // minutes of decoding without a scan limit, each copy a pass over 9 Mpx.
        QImage photo(3000, 3000, QImage::Format_RGB32);
        photo.fill(qRgb(40, 90, 160));
        pictures.push_back(repeatedScans(encode(photo, "jpeg", true), 20000));
        ASSERT_LT(pictures.back().size(), std::size_t(16) << 20);
    }
    const std::string page = picturePage(pictures);

    std::mutex mutex;
    int categoryRequests = 0;
    LoopbackHttpServer server(
        LoopbackHttpServer::Methods::Get, [&](const httplib::Request& req, httplib::Response& res) {
            const ReceivedRequest got = ReceivedRequest::of(req);
            std::lock_guard lock(mutex);
            if (got.requestId() == 0 || got.requestId() == 1) {
                res.set_content(replies::initial({{1, "Hostile pictures", 7}}),
                                "application/octet-stream");
            } else if (got.requestId() == 4) {
                ++categoryRequests;
                res.set_content(page, "application/octet-stream");
            } else {
                res.set_content(replies::error("not here"), "application/octet-stream");
            }
        });
    world.serveFrom(server.port());

    auto app = world.launch(ownMemory());
    bool matched = false;
    const Screen menu =
        app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; },
                     seconds(20), &matched);
    ASSERT_TRUE(matched) << app->log();
    const auto rows = menu.rowTexts();
    const auto row = std::find(rows.begin(), rows.end(), "Hostile pictures");
    ASSERT_NE(row, rows.end());
    const long before = peakKb(app->pid());
    ASSERT_TRUE(app->tapRow(int(row - rows.begin())));
    // The list is up and the app answers while its pictures are refused.
    const int count = int(pictures.size());
    const Screen s =
        app->waitFor([&](const Screen& x) { return x.rowCount() == count && !x.loading(); },
                     seconds(20), &matched);
    EXPECT_EQ(watch.opened(), std::set<std::string>{}) << "a local file was opened";
    ASSERT_TRUE(matched) << "the category did not come up or the app stopped answering\n"
                         << app->log();
    EXPECT_EQ(s.rowTexts().front(), "Picture 0");
    // Each refusal is one line in the log; when all are there, nothing is still decoding.
    auto refusals = [&] {
        const std::string log = app->fullLog();
        int n = 0;
        for (std::size_t at = log.find("not shown:"); at != std::string::npos;
             at = log.find("not shown:", at + 1))
            ++n;
        return n;
    };
    app->waitFor([&](const Screen&) { return refusals() >= count; }, seconds(20), &matched);
    EXPECT_TRUE(matched) << app->log();
    EXPECT_EQ(refusals(), count);
    const std::string log = app->fullLog();
    if (attack != Attack::RepeatedScans) {
        EXPECT_NE(log.find("not a PNG, JPEG or GIF"), std::string::npos) << log;
    }
    if (attack == Attack::RepeatedScans || attack == Attack::All) {
        EXPECT_TRUE(log.find("more than 64 scans") != std::string::npos ||
                    log.find("longer than the time allowed") != std::string::npos)
            << log;
    }
    EXPECT_EQ(categoryRequests, 1);
    EXPECT_EQ(watch.opened(), std::set<std::string>{}) << "a local file was opened";
    // The state query is answered at once after all this: the UI thread was never held.
    EXPECT_EQ(app->state().rowCount(), count);
    const long after = peakKb(app->pid());
    ASSERT_GT(before, 0);
    ::testing::Test::RecordProperty("peak_growth_kb", std::to_string(after - before));
    // The SVG alone would take 800 MB; the sanitizers' own bookkeeping is allowed for.
    EXPECT_LT(after - before, 200 * 1024)
        << "peak grew from " << before << " kB to " << after << " kB";
    EXPECT_EQ(app->quit(), 0) << app->log();
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostilePictures,
                         ::testing::Values(Attack::HugeSvg, Attack::LocalSvg, Attack::RepeatedScans,
                                           Attack::All),
                         [](const ::testing::TestParamInfo<Attack>& info) {
                             switch (info.param) {
                             case Attack::HugeSvg:
                                 return "AnSvgOfEightHugePngs";
                             case Attack::LocalSvg:
                                 return "AnSvgNamingALocalPictureAndFifos";
                             case Attack::RepeatedScans:
                                 return "AJpegRepeatingOneScan20000Times";
                             case Attack::All:
                                 return "AllThreeInOneCategory";
                             }
                             return "";
                         });

// A text page naming sixteen 4000x4000 pictures (64 MB each decoded, a few kB each sent): the
// page keeps one of them and refuses the others with a line each, so the app's peak stays within
// a few of them (decoding all sixteen and keeping them took the old view past 1 GB, each arrival
// decoding every one before it again).
TEST(HostilePages, SixteenHugePicturesOnATextPageHoldOnlyWhatThePageMayHold) {
    E2eWorld world(E2eWorld::Server::NotYetStarted);
    QImage huge(4000, 4000, QImage::Format_RGB32);
    huge.fill(Qt::darkGreen);
    const std::string hugePng = encode(huge, "png");
    std::string page = "<p>Sixteen pictures</p>";
    for (int i = 0; i < 16; ++i)
        page += "<img src=\"huge" + std::to_string(i) + ".png\">";
    std::mutex mutex;
    int pictureRequests = 0;
    LoopbackHttpServer server(
        LoopbackHttpServer::Methods::Get, [&](const httplib::Request& req, httplib::Response& res) {
            const ReceivedRequest got = ReceivedRequest::of(req);
            std::lock_guard lock(mutex);
            if (got.requestId() == 0 || got.requestId() == 1) {
                res.set_content(replies::initial({{5, "Huge pictures", 0, page}}),
                                "application/octet-stream");
            } else if (got.path.rfind("/huge", 0) == 0) {
                ++pictureRequests;
                res.set_content(hugePng, "image/png");
            } else {
                res.status = 404;
            }
        });
    world.serveFrom(server.port());

    auto app = world.launch(ownMemory());
    bool matched = false;
    const Screen menu =
        app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; },
                     seconds(20), &matched);
    ASSERT_TRUE(matched) << app->log();
    const auto rows = menu.rowTexts();
    const auto row = std::find(rows.begin(), rows.end(), "Huge pictures");
    ASSERT_NE(row, rows.end());
    const long before = peakKb(app->pid());
    ASSERT_TRUE(app->tapRow(int(row - rows.begin())));
    app->waitFor([](const Screen& s) { return s.screen == "TextDisplayItemController"; },
                 seconds(20), &matched);
    ASSERT_TRUE(matched) << app->log();
    // Fifteen refusals, one line each; then nothing is left to fetch or decode.
    auto refusals = [&] {
        const std::string log = app->fullLog();
        int n = 0;
        for (std::size_t at = log.find("not shown"); at != std::string::npos;
             at = log.find("not shown", at + 1))
            ++n;
        return n;
    };
    app->waitFor([&](const Screen&) { return refusals() >= 15; }, seconds(60), &matched);
    EXPECT_TRUE(matched) << app->log();
    EXPECT_EQ(refusals(), 15) << app->log();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(pictureRequests, 16);
    }
    EXPECT_EQ(app->state().screen, "TextDisplayItemController");
    const long after = peakKb(app->pid());
    ASSERT_GT(before, 0);
    ::testing::Test::RecordProperty("peak_growth_kb", std::to_string(after - before));
    // One picture kept (64 MB) and drawn, two decoding at once at most, the sanitizers' share.
    EXPECT_LT(after - before, 400 * 1024)
        << "peak grew from " << before << " kB to " << after << " kB";
    EXPECT_EQ(app->quit(), 0) << app->log();
}

namespace {

/// A picture download reply (request 2) carrying `file` as the picture.
std::string imageReply(const std::string& file) {
    ResponseWriter w;
    w.integer(0).integer(314).integer(5).string("P0").string("Wallpaper").string("d").string("c");
    for (int i = 0; i < 6; ++i)
        w.string("s");
    w.string(".png").string(".png").string("x").string("y").string("z").data(file);
    return std::move(w).take();
}

} // namespace

class HostileWallpapers : public ::testing::TestWithParam<Attack> {};

// The wallpaper preview of a picture row, opened with a tap: its picture is an SVG naming a local
// picture and FIFOs, or a JPEG repeating one scan. The app answers while it is refused, opens
// nothing local and says the picture cannot be shown.
TEST_P(HostileWallpapers, APreviewOfOneSaysItCannotBeShownAndOpensNothingLocal) {
    const Attack attack = GetParam();
    E2eWorld world(E2eWorld::Server::NotYetStarted);
    LocalBait bait(world.root());
    const fs::path& dir = bait.dir;
    const fs::path& red = bait.red;
    FifoWatch& watch = bait.watch;
    std::string wallpaper;
    if (attack == Attack::LocalSvg) {
        wallpaper =
            "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
            "width='320' height='480'><image width='320' height='480' xlink:href='" +
            red.string() + "'/><image width='60' height='60' xlink:href='" +
            (dir / "fifo.png").string() + "'/><image width='60' height='60' xlink:href='file://" +
            (dir / "fifo.svg").string() + "'/></svg>";
    } else {
        QImage photo(3000, 3000, QImage::Format_RGB32);
        photo.fill(qRgb(40, 90, 160));
        wallpaper = repeatedScans(encode(photo, "jpeg", true), 20000);
    }
    const std::string page = picturePage({readFile(red)});
    LoopbackHttpServer server(LoopbackHttpServer::Methods::Get,
                              [&](const httplib::Request& req, httplib::Response& res) {
                                  const int id = ReceivedRequest::of(req).requestId();
                                  std::string body = replies::error("not here");
                                  if (id == 0 || id == 1)
                                      body = replies::initial({{1, "Hostile wallpapers", 7}});
                                  else if (id == 4)
                                      body = page;
                                  else if (id == 2)
                                      body = imageReply(wallpaper);
                                  res.set_content(body, "application/octet-stream");
                              });
    world.serveFrom(server.port());

    auto app = world.launch(ownMemory());
    bool matched = false;
    const Screen menu =
        app->waitFor([](const Screen& s) { return s.title == "Main Menu" && s.rowCount() > 0; },
                     seconds(20), &matched);
    ASSERT_TRUE(matched) << app->log();
    const auto rows = menu.rowTexts();
    const auto row = std::find(rows.begin(), rows.end(), "Hostile wallpapers");
    ASSERT_NE(row, rows.end());
    ASSERT_TRUE(app->tapRow(int(row - rows.begin())));
    app->waitFor([](const Screen& x) { return x.rowCount() == 1 && !x.loading(); }, seconds(20),
                 &matched);
    ASSERT_TRUE(matched) << app->log();
    ASSERT_TRUE(app->tapRow(0));
    const Screen s =
        app->waitFor([](const Screen& x) { return !x.alerts().isEmpty(); }, seconds(20), &matched);
    EXPECT_EQ(watch.opened(), std::set<std::string>{}) << "a local file was opened";
    ASSERT_TRUE(matched) << "no alert, or the app stopped answering\n" << app->log();
    EXPECT_EQ(s.alertMessage(), "The picture from the server cannot be shown. Please try again.");
    EXPECT_NE(app->fullLog().find("not shown:"), std::string::npos) << app->log();
    EXPECT_EQ(app->quit(), 0) << app->log();
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileWallpapers,
                         ::testing::Values(Attack::LocalSvg, Attack::RepeatedScans),
                         [](const ::testing::TestParamInfo<Attack>& info) {
                             return info.param == Attack::LocalSvg
                                        ? "AnSvgNamingALocalPictureAndFifos"
                                        : "AJpegRepeatingOneScan20000Times";
                         });
