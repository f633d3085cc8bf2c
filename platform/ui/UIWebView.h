#pragma once

#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

class HttpClient;
namespace PictureDecoder {
struct Job;
}

/// Shows a page of server text. It runs no scripts (the rich-text engine has none), reads no
/// local file whatever the page names, and fetches the page's pictures and style sheets only
/// over http(s) from the base URL's own site (scheme, host and port), following redirects only
/// within that site, asynchronously (HttpClient, one worker thread per fetch), within the
/// resource limits; until a fetch has arrived the page shows nothing in its place. Pictures are
/// decoded off the UI thread (PictureDecoder), each once: one that arrives takes its own places
/// in the page and leaves the rest of it as it is. A tapped http, https or mailto link opens in
/// the desktop's browser once the user has agreed to it in an alert that shows its whole target.
class UIWebView : public QTextBrowser {
    Q_OBJECT
  public:
    using LinkHandler = std::function<void(const QUrl&)>;

    /// What one fetch of a page resource may take.
    struct ResourceLimits {
        qint64 maxBytes = 4 * 1024 * 1024;
        /// Nothing arriving for this long ends the fetch (in whole seconds, rounded up).
        std::chrono::milliseconds idleTimeout{15000};
        /// The fetch ends by then, however steadily bytes trickle in.
        std::chrono::milliseconds deadline{30000};
        /// Distinct pictures a page may fetch; the ones it names after these stay blank.
        int maxPictures = 64;
        /// What a page's decoded pictures may hold together; a picture that would take them past
        /// it stays blank.
        qint64 maxPictureBytes = 64 * 1024 * 1024;
    };

    explicit UIWebView(QWidget* parent = nullptr);
    ~UIWebView() override;

    /// Loads bytes as a page: "text/html" as HTML, anything else as plain text, decoded with
    /// the named encoding ("UTF-8", "ISO-8859-1", ...; an unknown name is read as UTF-8).
    /// Relative links and pictures resolve against baseURL.
    void loadData(std::span<const std::uint8_t> data, const std::string& MIMEType,
                  const std::string& textEncodingName, const std::string& baseURL);
    void loadHTMLString(const std::string& html, const std::string& baseURL);

    const QUrl& baseURL() const { return base_; }
    /// Replaces what a link the user agreed to open does (tests); the default opens the
    /// desktop's browser.
    void setLinkHandler(LinkHandler handler) { linkHandler_ = std::move(handler); }

    void setResourceLimits(ResourceLimits limits) { limits_ = limits; }

    /// What a tap on link offers to open: the link resolved against base when it is http,
    /// https or mailto, else nullopt; a mailto keeps only its subject and body parameters.
    static std::optional<QUrl> offeredLink(const QUrl& base, const QUrl& link);

    /// Resources the page asked for and was refused (not http(s), or another site).
    const QSet<QUrl>& refusedResources() const { return refused_; }
    /// Resources fetched and shown.
    QList<QUrl> loadedResources() const { return pictures_.keys() + cache_.keys(); }
    /// The bytes the page's decoded pictures hold.
    qint64 heldPictureBytes() const { return heldPictureBytes_; }

    QVariant loadResource(int type, const QUrl& name) override;

  signals:
    /// A fetch of a page resource ended (loaded or failed); for a picture, once it is decoded
    /// and shown, or refused.
    void resourceFinished(const QUrl& url, bool loaded);

  private:
    static QImage blankPicture();
    void followLink(const QUrl& link);
    bool allowed(const QUrl& url) const;
    void fetch(const QUrl& url);
    void startFetch(const QUrl& url);
    void fetched(std::uint64_t id, const QUrl& url, bool ok, long status, const std::string& error,
                 QByteArray body);
    void finish(const QUrl& url, bool ok, long status, const std::string& error, QByteArray body);
    void refresh();
    void pictureDecoded(const QUrl& url, QImage picture);
    /// Where each picture stands in the document, from one pass over it.
    void findPlaces();
    void layOutArrivedPictures();
    void forgetPictures();

    QUrl base_;
    QString html_;
    bool isHtml_ = false;
    LinkHandler linkHandler_;
    ResourceLimits limits_;
    /// The fetches under way; each has a client of its own, so that one slow picture does not
    /// hold up the others.
    struct Fetch {
        std::uint64_t id = 0;
        std::shared_ptr<HttpClient> client;
        std::thread worker;
    };
    std::vector<Fetch> fetches_;
    /// At most this many fetches run at once; the others wait here, in the page's order.
    static constexpr std::size_t kFetchesAtOnce = 4;
    std::deque<QUrl> waiting_;
    std::uint64_t lastFetch_ = 0;
    /// Style sheets as they arrived.
    QHash<QUrl, QByteArray> cache_;
    /// The decoded pictures shown, and what they hold together.
    QHash<QUrl, QImage> pictures_;
    qint64 heldPictureBytes_ = 0;
    /// The pictures the page asked for (at most maxPictures), and the names it spelled each with.
    QHash<QUrl, QSet<QString>> pictureNames_;
    bool toldTooManyPictures_ = false;
    QHash<QUrl, std::shared_ptr<PictureDecoder::Job>> decoding_;
    /// Document positions of each picture's characters; found once per layout of the page.
    QHash<QUrl, QList<int>> places_;
    bool placesFound_ = false;
    /// Places of pictures that arrived and are not laid out yet.
    QList<int> dirty_;
    bool flushQueued_ = false;
    QSet<QUrl> pending_;
    QSet<QUrl> failed_;
    QSet<QUrl> refused_;
};
