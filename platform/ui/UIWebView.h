#pragma once

#include <QHash>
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
class QImage;

/// Shows a page of server text. It runs no scripts (the rich-text engine has none), reads no
/// local file whatever the page names, and fetches the page's pictures and style sheets only
/// over http(s) from the base URL's own site (scheme, host and port), following redirects only
/// within that site, asynchronously (HttpClient, one worker thread per fetch), within the
/// resource limits; until a fetch has arrived the page shows nothing in its place. A tapped
/// http, https or mailto link opens in the desktop's browser once the user has agreed to it in
/// an alert that shows its whole target.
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
    QList<QUrl> loadedResources() const { return cache_.keys(); }

    QVariant loadResource(int type, const QUrl& name) override;

  signals:
    /// A fetch of a page resource ended (loaded or failed).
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
    QHash<QUrl, QByteArray> cache_;
    QSet<QUrl> pending_;
    QSet<QUrl> failed_;
    QSet<QUrl> refused_;
};
