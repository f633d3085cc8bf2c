/*
 * Exercises a web view that lays out HTML given as bytes and fetches its pictures over HTTP. A
 * small server on loopback plays the page's own site and records paths and simultaneous
 * connections, so the tests can check what was really requested against what the view says it
 * loaded, refused and holds. Pictures arrive asynchronously: each such test loads a page, lets the
 * event loop run until a count is reached, and only then looks at the results. Links are tested
 * through the confirmation alert and a handler that collects the addresses instead of opening
 * them.
 */
#include "PictureDecoder.h"
#include "UIAlertView.h"
#include "UIWebView.h"
#include "UiTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

// An 8x8 picture takes 8 * 8 * 4 = 256 bytes once decoded, which is the unit of the byte counts in
// the tests below.
QByteArray png(QColor color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Serves a picture for every /help/NAME.png over HTTP on loopback and 404 for anything else,
/// after `delayMs`; counts the connections open at once.
class PictureServer : public QTcpServer {
  public:
    PictureServer() {
        // Port 0 lets the system pick a free port; base() reads back which one it was.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = nextPendingConnection()) {
                // Incremented first, so the peak includes the connection just accepted.
                peak = std::max(peak, ++open);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    // The second word of the request line: "GET /help/p1.png HTTP/1.1" gives
                    // "/help/p1.png". value() yields an empty path when there is no second word.
                    const QByteArray path = request.split(' ').value(1);
                    paths.push_back(path.toStdString());
                    const bool picture = path.startsWith("/help/") && path.endsWith(".png");
                    const QByteArray body = picture ? png(Qt::red) : QByteArray("no");
                    const QByteArray status = picture ? "200 OK" : "404 Not Found";
                    // The socket is the timer's context, so the reply is dropped if the socket is
                    // destroyed during the delay. Body and status are captured by value because
                    // this function has returned by then.
                    QTimer::singleShot(delayMs, s, [s, body, status] {
                        s->write("HTTP/1.1 " + status +
                                 "\r\nContent-Type: image/png\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                 body);
                        // Closes only after the pending bytes are written. One reply per
                        // connection makes the number of open connections equal to the number of
                        // pictures under way.
                        s->disconnectFromHost();
                    });
                });
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    --open;
                    // The socket is still emitting this signal, so it must not be deleted on the
                    // spot.
                    s->deleteLater();
                });
            }
        });
    }
    std::string base() const {
        return "http://127.0.0.1:" + std::to_string(serverPort()) + "/help/";
    }
    std::vector<std::string> paths;
    int delayMs = 0;
    int open = 0;
    int peak = 0;
};

// A view, not a copy: it is valid only as long as the string. A temporary passed to loadData lives
// until that call returns.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(WebView, ShowsUtf8TextAndRendersMarkup) {
    UiTest::application();
    UIWebView web;
    const std::string page =
        "<html><body bgcolor=\"black\"><font color=\"white\">Caf\xC3\xA9 "
        "\xE2\x82\xAC 5<br><b>bold</b> <a href=\"x.html\">link</a></font></body></html>";
    web.loadData(bytesOf(page), "text/html", "UTF-8", "http://127.0.0.1:1/");
    const QString text = web.toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC 5")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("<b>"));
    EXPECT_TRUE(text.contains("bold"));

    // As plain text the tags are content and have to show up literally.
    web.loadData(bytesOf("<b>not markup</b>"), "text/plain", "UTF-8", "");
    EXPECT_EQ(web.toPlainText(), "<b>not markup</b>");
    // The single byte E9 is an accented e in ISO-8859-1 but not valid UTF-8 by itself, so this
    // passes only if the given encoding is used.
    web.loadData(bytesOf("caf\xE9"), "text/html", "ISO-8859-1", "");
    EXPECT_EQ(web.toPlainText(), QString::fromUtf8("caf\xC3\xA9"));
}

TEST(WebView, FetchesPicturesFromItsSiteButNeverReadsLocalFiles) {
    UiTest::application();
    PictureServer server;
    ASSERT_TRUE(server.isListening());
    const auto secret = std::filesystem::temp_directory_path() / "quilloras-webview-secret.png";
    // A real picture of a size unlike both the served 8x8 one and the 1x1 blank, so the size found
    // later tells where the answer came from.
    QImage(4, 4, QImage::Format_ARGB32).save(QString::fromStdString(secret.string()), "PNG");

    UIWebView web;
    web.resize(320, 400);
    web.show();
    const QUrl fileUrl = QUrl::fromLocalFile(QString::fromStdString(secret.string()));
    const std::string page = "<img src=\"pic.png\"><img src=\"" + fileUrl.toString().toStdString() +
                             "\"><img src=\"http://198.51.100.7/elsewhere.png\">";
    web.loadData(bytesOf(page), "text/html", "UTF-8", server.base());
    ASSERT_TRUE(UiTest::waitUntil([&] { return !web.loadedResources().isEmpty(); }));

    const QUrl pic(QString::fromStdString(server.base() + "pic.png"));
    // Exact equality matters here: neither of the other two pictures may count as loaded, and the
    // server may have seen one request only.
    EXPECT_EQ(web.loadedResources(), QList<QUrl>{pic});
    EXPECT_EQ(server.paths, std::vector<std::string>{"/help/pic.png"});
    EXPECT_TRUE(web.refusedResources().contains(fileUrl));
    EXPECT_TRUE(web.refusedResources().contains(QUrl("http://198.51.100.7/elsewhere.png")));
    // The answer for the local name is a blank picture, not the file's 4x4 one.
    const QVariant local = web.document()->resource(QTextDocument::ImageResource, fileUrl);
    ASSERT_TRUE(local.canConvert<QImage>());
    EXPECT_EQ(local.value<QImage>().size(), QSize(1, 1)) << "the local file was read";
    std::filesystem::remove(secret);
}

// A tapped link opens only once the user has read its whole target and agreed; only web and
// mail links are offered, and a mail link fills in nothing but a subject and a text.
TEST(WebView, ATappedLinkAsksFirstShowingItsTargetAndOffersOnlyWebAndMail) {
    UiTest::application();
    UIWebView web;
    std::vector<QUrl> opened;
    web.setLinkHandler([&](const QUrl& u) { opened.push_back(u); });
    web.loadData(bytesOf("<a href=\"more.html\">more</a>"), "text/html", "UTF-8",
                 "http://example.test/help/");
    // The offered text is the address after cleaning. Relative links are resolved against the
    // page's base and the scheme is lower-cased. For mail, cc, bcc, to and the attachment fields
    // go, while Subject and body keep their spelling and escapes. An escaped question mark ends
    // the address just as a plain one does, so the text behind it is dropped and not read as
    // fields.
    struct Row {
        const char* link;
        const char* offered; // nullptr: not offered at all
    } rows[] = {
        {"more.html", "http://example.test/help/more.html"},
        {"HTTPS://example.test/a?b=c#d", "https://example.test/a?b=c#d"},
        {"mailto:help@example.test", "mailto:help@example.test"},
        {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
        {"mailto:a@b.c?Subject=Hi%20there&cc=eve@x.y&body=Line%0Atwo&bcc=m@x.y&attachment=%2Fetc"
         "%2Fshadow&to=z@x.y",
         "mailto:a@b.c?Subject=Hi%20there&body=Line%0Atwo"},
        {"mailto:a@b.c%3Fattach=/etc/passwd&subject=x", "mailto:a@b.c"},
        {"mailto:a@b.c#frag", "mailto:a@b.c"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"smb://host/share", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        opened.clear();
        // Emitting the signal directly stands for the tap, so no link has to be located on screen.
        emit web.anchorClicked(QUrl(QString::fromUtf8(row.link)));
        auto alert = UiTest::currentAlert();
        if (!row.offered) {
            EXPECT_EQ(alert, nullptr) << "a confirmation for a link that is never opened";
            EXPECT_TRUE(opened.empty());
            continue;
        }
        ASSERT_NE(alert, nullptr) << "opened without asking";
        EXPECT_TRUE(opened.empty()) << "opened before the answer";
        EXPECT_EQ(alert->message(), std::string("Open this link in your browser? ") + row.offered);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
        alert->pressButtonAtIndex(1); // "Open"
        // Comparing the whole list also shows that the handler ran exactly once.
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QString::fromUtf8(row.offered))});
    }
    // Cancel opens nothing.
    opened.clear();
    emit web.anchorClicked(QUrl("http://example.test/x"));
    auto alert = UiTest::currentAlert();
    ASSERT_NE(alert, nullptr);
    alert->pressButtonAtIndex(alert->cancelButtonIndex());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(web.source().isEmpty()) << "the view itself navigates nowhere";
}

} // namespace

// A page may name any number of pictures: a few are fetched at a time, and every one arrives.
TEST(WebView, APageOfManyPicturesFetchesAFewAtATimeAndShowsThemAll) {
    UiTest::application();
    PictureServer server;
    ASSERT_TRUE(server.isListening());
    // Holds each connection open long enough for others to overlap with it; with instant replies
    // the peak could stay at 1. Forty pictures, four at a time, need at least 10 * 30 = 300 ms,
    // far below the timeout.
    server.delayMs = 30;
    UIWebView web;
    web.resize(320, 400);
    web.show();
    std::string page;
    for (int i = 0; i < 40; ++i)
        page += "<img src=\"p" + std::to_string(i) + ".png\">";
    web.loadData(bytesOf(page), "text/html", "UTF-8", server.base());
    ASSERT_TRUE(UiTest::waitUntil([&] { return web.loadedResources().size() == 40; },
                                  std::chrono::seconds(20)))
        << web.loadedResources().size() << " of 40 loaded";
    // A picture requested twice would push this above 40.
    EXPECT_EQ(server.paths.size(), 40u);
    EXPECT_LE(server.peak, 4) << "connections open at once";
    EXPECT_GE(server.peak, 2) << "the pictures were fetched one by one";
}

namespace {

/// Counts what the page asks of the view.
class CountingWebView : public UIWebView {
  public:
    QVariant loadResource(int type, const QUrl& name) override {
        // Counted before the base class answers, so repeated questions for the same name count
        // too.
        ++asked;
        return UIWebView::loadResource(type, name);
    }
    long asked = 0;
};

} // namespace

// Each picture that arrives takes its own place: none is decoded twice and the page does not ask
// again for the others, so 2,000 pictures cost 2,000 decodes and about 2,000 questions (every
// arrival re-laying out the page and decoding every picture again was quadratic).
TEST(WebView, ThousandsOfPicturesCostOneDecodeAndOneQuestionEach) {
    UiTest::application();
    PictureServer server;
    ASSERT_TRUE(server.isListening());
    CountingWebView web;
    web.resize(320, 400);
    web.show();
    UIWebView::ResourceLimits limits;
    // Raised from the default, which would stop at 64 pictures.
    limits.maxPictures = 2000;
    web.setResourceLimits(limits);
    std::string page;
    for (int i = 0; i < 2000; ++i)
        page += (i % 50 == 0 ? "<p>" : "") + std::string("<img src=\"p") + std::to_string(i) +
                ".png\">";
    // The counter is not tied to this view, so only the difference across the test says anything.
    const std::uint64_t decodesBefore = PictureDecoder::decodeCount();
    web.loadData(bytesOf(page), "text/html", "UTF-8", server.base());
    ASSERT_TRUE(UiTest::waitUntil([&] { return web.loadedResources().size() == 2000; },
                                  std::chrono::seconds(240)))
        << web.loadedResources().size() << " of 2000 shown";
    EXPECT_EQ(PictureDecoder::decodeCount() - decodesBefore, 2000u);
    // Leaves room for two questions per picture, one before and one after it arrives, plus ten:
    // 4010. Asking again for all pictures at each arrival would run into millions.
    EXPECT_LE(web.asked, 2 * 2000 + 10);
    EXPECT_EQ(web.heldPictureBytes(), 2000 * 8 * 8 * 4);
    // The pictures are drawn where they stand (blank until they came).
    const QImage shown = web.viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            red += shown.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GE(red, 50 * 8 * 8) << "the first paragraph's pictures are not shown";
}

// A page fetches at most maxPictures pictures and keeps at most maxPictureBytes of them decoded;
// the rest stay blank.
TEST(WebView, APageFetchesAndHoldsOnlySoManyPictures) {
    UiTest::application();
    PictureServer server;
    ASSERT_TRUE(server.isListening());
    std::string page;
    for (int i = 0; i < 100; ++i)
        page += "<img src=\"p" + std::to_string(i) + ".png\">";
    {
        UIWebView web; // the shipped limits: 64 pictures
        web.resize(320, 400);
        web.show();
        int finished = 0;
        QObject::connect(&web, &UIWebView::resourceFinished, [&] { ++finished; });
        web.loadData(bytesOf(page), "text/html", "UTF-8", server.base());
        // Of 100 pictures 64 finish; the count is compared exactly, so the wait ends at the limit
        // and the checks below confirm that no more were requested.
        ASSERT_TRUE(UiTest::waitUntil([&] { return finished == 64; }, std::chrono::seconds(60)));
        EXPECT_EQ(web.loadedResources().size(), 64);
        EXPECT_EQ(server.paths.size(), 64u);
    }
    server.paths.clear();
    UIWebView web;
    web.resize(320, 400);
    web.show();
    UIWebView::ResourceLimits limits;
    // 2560 bytes. The picture count keeps its default, so 64 are still fetched and finish, but
    // only the ten that fit are kept and listed as loaded.
    limits.maxPictureBytes = 10 * 8 * 8 * 4; // ten 8x8 pictures
    web.setResourceLimits(limits);
    int finished = 0;
    QObject::connect(&web, &UIWebView::resourceFinished, [&] { ++finished; });
    web.loadData(bytesOf(page), "text/html", "UTF-8", server.base());
    ASSERT_TRUE(UiTest::waitUntil([&] { return finished == 64; }, std::chrono::seconds(60)));
    EXPECT_EQ(web.loadedResources().size(), 10);
    EXPECT_EQ(web.heldPictureBytes(), 10 * 8 * 8 * 4);
}
