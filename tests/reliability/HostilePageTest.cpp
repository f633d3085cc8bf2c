// A text page from a hostile server names local files as its pictures and style sheets: an
// absolute path, a relative one, file: URLs, FIFOs and /dev/stdin. The page must show without
// any of them and without waiting on any: nothing of the page is ever read from the file
// system. A FIFO shows whether anyone opened it: a watcher keeps trying to open its writing end,
// which succeeds only while a reader holds it open (and releases a reader blocked in open).

#include "FaultServer.h"
#include "FifoWatch.h"
#include "ScreensTest.h"

#include "CatalogueReplies.h"
#include "TextDisplayItemController.h"

#include "UIWebView.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace replies;
using namespace std::chrono_literals;

namespace {

QByteArray png(QColor color) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Whether any pixel of the shown page is close to the colour.
bool shows(QWidget& widget, QColor color) {
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) < 8 && std::abs(c.green() - color.green()) < 8 &&
                std::abs(c.blue() - color.blue()) < 8)
                return true;
        }
    return false;
}

class HostilePage : public ScreensTest {
  protected:
    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_NE(::getcwd(cwd_, sizeof cwd_), nullptr);
        // A relative name read as a local file would be looked up here.
        ASSERT_EQ(::chdir(root_.c_str()), 0);
    }
    void TearDown() override {
        (void)!::chdir(cwd_);
        ScreensTest::TearDown();
    }

    char cwd_[4096] = {};
    FaultServer pictures_;
};

} // namespace

TEST_F(HostilePage, ATextPageNeverReadsALocalFileNorWaitsOnOne) {
    // A red picture on disk at the path the page names; the server has nothing there.
    const auto red = root_ / "red.png";
    {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString(red.string()), "PNG");
    }
    FifoWatch watch({root_ / "absolute.png", root_ / "relative.png", root_ / "file-url.png",
                     root_ / "style.css"});
    const QByteArray green = png(Qt::green);
    pictures_.on("/help/ok.png", FaultServer::status(200, green.toStdString()));

    const std::string page =
        "<img src=\"" + red.string() + "\"><img src=\"" + (root_ / "absolute.png").string() +
        "\"><img src=\"relative.png\"><img src=\"file://" + (root_ / "file-url.png").string() +
        "\"><img src=\"/dev/stdin\"><img src=\"ok.png\"><link rel=\"stylesheet\" href=\"" +
        (root_ / "style.css").string() + "\" />";
    server_.on(0, initial({{5, "Help", 0, page}}));
    Properties::sharedInstance().updatePropertiesFrom(
        {{"helpPageBaseUrl", pictures_.url("/help/")}});
    launch();

    const auto start = std::chrono::steady_clock::now();
    auto* screen = openRootRow<TextDisplayItemController>();
    ASSERT_NE(screen, nullptr);
    UIWebView* web = screen->helpTextView();
    ASSERT_NE(web, nullptr);
    // The page's own picture arrives over HTTP and is shown; the red one from disk never is.
    ASSERT_TRUE(waitUntil([&] { return shows(*web, Qt::green); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    settle(200);
    EXPECT_FALSE(shows(*web, Qt::red)) << "a local picture was shown";
    EXPECT_EQ(watch.opened(), std::set<std::string>{}) << "a local file was opened";

    // Absolute paths went to the server, as paths on its site.
    for (const std::string& path : {red.string(), (root_ / "absolute.png").string(),
                                    std::string("/dev/stdin"), std::string("/help/relative.png")})
        EXPECT_EQ(pictures_.requests(path), 1u) << path;
    EXPECT_TRUE(web->refusedResources().contains(
        QUrl::fromLocalFile(QString::fromStdString((root_ / "file-url.png").string()))));
}

TEST_F(HostilePage, APageResourceIsCappedAndTimedOut) {
    UIWebView web;
    web.resize(320, 400);
    web.show();
    UIWebView::ResourceLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.idleTimeout = 500ms;
    limits.deadline = 1500ms;
    web.setResourceLimits(limits);

    // Endless, announced too large, silent, trickling a byte at a time, and sent elsewhere.
    pictures_.on("/help/endless.png", [](FaultServer& s, int fd) {
        s.send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string piece(16 * 1024, 'x');
        while (!s.stopping() && s.send(fd, piece, true)) {
        }
    });
    pictures_.on("/help/huge.png", [](FaultServer& s, int fd) {
        s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n");
        s.pause(10s);
    });
    pictures_.on("/help/mute.png", [](FaultServer& s, int) { s.pause(10s); });
    // A redirect off the site is not followed.
    FaultServer elsewhere;
    elsewhere.on("/red.png", FaultServer::status(200, png(Qt::red).toStdString()));
    pictures_.on("/help/away.png", FaultServer::redirect(elsewhere.url("/red.png")));
    pictures_.on("/help/trickle.png", [](FaultServer& s, int fd) {
        s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        while (!s.stopping() && s.send(fd, "x", true))
            s.pause(100ms);
    });
    QSignalSpy finished(&web, &UIWebView::resourceFinished);
    const auto start = std::chrono::steady_clock::now();
    web.loadHTMLString("<img src=\"endless.png\"><img src=\"huge.png\"><img src=\"mute.png\">"
                       "<img src=\"trickle.png\"><img src=\"away.png\">",
                       pictures_.url("/help/"));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 5; }, 6000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    for (const QList<QVariant>& signal : finished)
        EXPECT_FALSE(signal.at(1).toBool()) << signal.at(0).toUrl().toString().toStdString();
    EXPECT_TRUE(web.loadedResources().isEmpty());
    EXPECT_LT(pictures_.bytesSent(), std::size_t(8) << 20);
    EXPECT_EQ(elsewhere.requests("/red.png"), 0u);
}
