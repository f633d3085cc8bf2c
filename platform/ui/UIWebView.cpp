#include "UIWebView.h"

#include "HttpClient.h"
#include "Log.h"
#include "PictureDecoder.h"
#include "RunLoop.h"
#include "UIAlertView.h"

#include <QDesktopServices>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrlQuery>

#include <algorithm>
#include <system_error>

namespace {

bool isWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https";
}
} // namespace

UIWebView::UIWebView(QWidget* parent) : QTextBrowser(parent) {
    setObjectName("webView");
    setOpenLinks(false); // never navigates itself, so it never loads a local file as a page
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    QPalette p = palette();
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff)); // readable on the black pages
    p.setColor(QPalette::LinkVisited, QColor(0xb3, 0x9d, 0xff));
    setPalette(p);
    // The document colours links from the application's palette, not this view's; a page's
    // own style sheet still decides over this default.
    document()->setDefaultStyleSheet("a { color: #6cb4ff; }");
    linkHandler_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, &UIWebView::followLink);
}

UIWebView::~UIWebView() {
    forgetPictures();
    // Fetches still under way end at once; what they post back is dropped with this object.
    for (Fetch& f : fetches_)
        f.client->abandon();
    for (Fetch& f : fetches_)
        f.worker.join();
}

void UIWebView::loadData(std::span<const std::uint8_t> data, const std::string& MIMEType,
                         const std::string& textEncodingName, const std::string& baseURL) {
    QStringDecoder decoder(textEncodingName.c_str());
    if (!decoder.isValid()) {
        QLOG_ERROR("web view: unknown text encoding %s, reading UTF-8", textEncodingName.c_str());
        decoder = QStringDecoder(QStringDecoder::Utf8);
    }
    const QByteArrayView bytes(reinterpret_cast<const char*>(data.data()),
                               static_cast<qsizetype>(data.size()));
    const QString text = decoder.decode(bytes);
    base_ = QUrl(QString::fromStdString(baseURL));
    html_ = text;
    isHtml_ = MIMEType == "text/html";
    cache_.clear();
    forgetPictures();
    pending_.clear();
    // The last page's pictures that have not started are not fetched for this one.
    waiting_.clear();
    failed_.clear();
    refused_.clear();
    document()->setBaseUrl(base_);
    refresh();
}

void UIWebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    loadData(std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()),
             "text/html", "UTF-8", baseURL);
}

void UIWebView::forgetPictures() {
    for (const auto& job : std::as_const(decoding_))
        PictureDecoder::cancel(job);
    decoding_.clear();
    pictures_.clear();
    heldPictureBytes_ = 0;
    pictureNames_.clear();
    toldTooManyPictures_ = false;
    places_.clear();
    placesFound_ = false;
    dirty_.clear();
}

// Laying the page out again asks for every resource again; decoded pictures are answered from
// pictures_, so a style sheet that arrives costs no decode.
void UIWebView::refresh() {
    const int scroll = verticalScrollBar()->value();
    if (isHtml_)
        setHtml(html_);
    else
        setPlainText(html_);
    document()->setBaseUrl(base_);
    verticalScrollBar()->setValue(scroll);
    places_.clear();
    placesFound_ = false;
    dirty_.clear();
}

void UIWebView::findPlaces() {
    placesFound_ = true;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QUrl url = base_.resolved(QUrl(fragment.charFormat().toImageFormat().name()));
            for (int i = 0; i < fragment.length(); ++i)
                places_[url].append(fragment.position() + i);
        }
}

void UIWebView::pictureDecoded(const QUrl& url, QImage picture) {
    decoding_.remove(url);
    if (picture.isNull()) {
        failed_.insert(url); // the decoder has said why
        emit resourceFinished(url, false);
        return;
    }
    const qint64 cost = picture.sizeInBytes();
    if (heldPictureBytes_ + cost > limits_.maxPictureBytes) {
        QLOG_ERROR("web view: %s not shown: the page's pictures would hold more than %lld bytes",
                   url.toString().toUtf8().constData(),
                   static_cast<long long>(limits_.maxPictureBytes));
        failed_.insert(url);
        emit resourceFinished(url, false);
        return;
    }
    heldPictureBytes_ += cost;
    pictures_.insert(url, picture);
    // The document keeps what it was answered before; the picture replaces that under every
    // name the page gave it, and only the places it stands in are laid out again.
    for (const QString& name : pictureNames_.value(url))
        document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    document()->addResource(QTextDocument::ImageResource, url, picture);
    if (!placesFound_)
        findPlaces();
    const auto places = places_.constFind(url);
    if (places == places_.constEnd()) {
        refresh(); // named only by a style sheet: the page is laid out again
    } else {
        // Pictures that arrive together are laid out together, a paragraph once.
        dirty_.append(*places);
        if (!flushQueued_) {
            flushQueued_ = true;
            QMetaObject::invokeMethod(this, &UIWebView::layOutArrivedPictures,
                                      Qt::QueuedConnection);
        }
    }
    emit resourceFinished(url, true);
}

void UIWebView::layOutArrivedPictures() {
    flushQueued_ = false;
    std::sort(dirty_.begin(), dirty_.end());
    QTextDocument* doc = document();
    for (qsizetype i = 0; i < dirty_.size();) {
        const QTextBlock block = doc->findBlock(dirty_[i]);
        const int end = block.position() + block.length();
        const int from = dirty_[i];
        int to = from;
        while (i < dirty_.size() && dirty_[i] < end)
            to = dirty_[i++];
        doc->markContentsDirty(from, to - from + 1);
    }
    dirty_.clear();
}

bool UIWebView::allowed(const QUrl& url) const {
    if (!isWeb(url) || !isWeb(base_))
        return false;
    return url.scheme().compare(base_.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(base_.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == "https" ? 443 : 80) ==
               base_.port(base_.scheme() == "https" ? 443 : 80);
}

// Whatever this answers is what the page shows: QTextDocument and its image handler read a name
// as a local file themselves whenever the answer is empty or not a picture, so every answer is
// a real value, and a picture is always a decoded image (a blank one when there is none).
QVariant UIWebView::loadResource(int type, const QUrl& name) {
    const QUrl url = base_.resolved(name);
    const bool picture = type == QTextDocument::ImageResource;
    if (picture) {
        if (auto it = pictures_.constFind(url); it != pictures_.constEnd())
            return *it;
    } else if (auto it = cache_.constFind(url); it != cache_.constEnd()) {
        return *it;
    }
    if (picture && allowed(url) && !pictureNames_.contains(url) &&
        pictureNames_.size() >= limits_.maxPictures) {
        if (!toldTooManyPictures_)
            QLOG_ERROR("web view: the page names more than %d pictures; the others are not loaded",
                       limits_.maxPictures);
        toldTooManyPictures_ = true;
        return blankPicture();
    }
    if (picture && allowed(url))
        pictureNames_[url].insert(name.toString());
    if (!allowed(url)) {
        if (!refused_.contains(url))
            QLOG_ERROR("web view: not loading %s", url.toString().toUtf8().constData());
        refused_.insert(url);
    } else if (picture || type == QTextDocument::StyleSheetResource) {
        fetch(url); // shown once it has arrived
    }
    return picture ? QVariant(blankPicture()) : QVariant(QByteArray());
}

QImage UIWebView::blankPicture() {
    static const QImage blank = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    return blank;
}

void UIWebView::fetch(const QUrl& url) {
    if (pending_.contains(url) || failed_.contains(url) || decoding_.contains(url))
        return;
    pending_.insert(url);
    // A page may name any number of pictures; a few are fetched at once and the rest wait their
    // turn, so a page of thousands starts no more threads and connections than a page of four.
    if (fetches_.size() >= kFetchesAtOnce) {
        waiting_.push_back(url);
        return;
    }
    startFetch(url);
}

void UIWebView::startFetch(const QUrl& url) {
    HttpSettings settings;
    settings.maxBodyBytes = static_cast<std::size_t>(std::max<qint64>(limits_.maxBytes, 0));
    settings.idleTimeout = std::chrono::ceil<std::chrono::seconds>(limits_.idleTimeout);
    settings.deadline = limits_.deadline;
    settings.redirectsWithinOrigin = true;
    auto client = std::make_shared<HttpClient>(settings);
    // The main loop must be bound to this thread before a worker asks for it.
    RunLoop::main();
    const std::uint64_t id = ++lastFetch_;
    std::thread worker;
    try {
        worker = std::thread([this, id, client, url] {
            const HttpResult result = client->get(url.toString(QUrl::FullyEncoded).toStdString());
            QByteArray body(result.body.data(), static_cast<qsizetype>(result.body.size()));
            // Runs on this view's thread (the destructor joins this worker first).
            QMetaObject::invokeMethod(
                this,
                [this, id, url, ok = result.transportOk, status = result.status,
                 error = result.errorDescription, body = std::move(body)]() mutable {
                    fetched(id, url, ok, status, error, std::move(body));
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        finish(url, false, 0, std::string("no thread for the fetch: ") + e.what(), {});
        return;
    }
    fetches_.push_back({id, std::move(client), std::move(worker)});
}

void UIWebView::fetched(std::uint64_t id, const QUrl& url, bool ok, long status,
                        const std::string& error, QByteArray body) {
    // Posting this was the worker's last act.
    for (auto it = fetches_.begin(); it != fetches_.end(); ++it)
        if (it->id == id) {
            it->worker.join();
            fetches_.erase(it);
            break;
        }
    while (fetches_.size() < kFetchesAtOnce && !waiting_.empty()) {
        const QUrl next = waiting_.front();
        waiting_.pop_front();
        startFetch(next);
    }
    finish(url, ok, status, error, std::move(body));
}

void UIWebView::finish(const QUrl& url, bool ok, long status, const std::string& error,
                       QByteArray body) {
    pending_.remove(url);
    if (!ok || status != 200) {
        QLOG_ERROR("web view: %s not loaded: status %ld, %s", url.toString().toUtf8().constData(),
                   status, ok ? "not 200 OK" : error.c_str());
        failed_.insert(url);
        emit resourceFinished(url, false);
        return;
    }
    if (pictureNames_.contains(url)) {
        // What the page's pictures may still hold bounds the size decoded.
        PictureDecoder::Limits limits;
        limits.maxPixels = std::min<std::uint64_t>(
            limits.maxPixels, static_cast<std::uint64_t>(std::max<qint64>(
                                  limits_.maxPictureBytes - heldPictureBytes_, 0)) /
                                  4);
        decoding_.insert(
            url,
            PictureDecoder::decodeLater(
                std::move(body), this,
                [this, url](QImage picture) { pictureDecoded(url, std::move(picture)); }, limits));
        return;
    }
    cache_.insert(url, std::move(body));
    refresh();
    emit resourceFinished(url, true);
}

std::optional<QUrl> UIWebView::offeredLink(const QUrl& base, const QUrl& link) {
    QUrl url = base.resolved(link);
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https")
        return url;
    if (scheme != "mailto")
        return std::nullopt;
    // A mail link may fill in a subject and a text, nothing else: no attachment (attach=
    // names a local file), no further recipients hidden in cc= or bcc=, no headers.
    const QUrlQuery query(url);
    QUrlQuery kept;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
        const QString name = QUrl::fromPercentEncoding(key.toLatin1()).toLower();
        if (name == "subject" || name == "body")
            kept.addQueryItem(key, value);
    }
    // A null query leaves no "?" behind.
    url.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded));
    // Nor may the addresses carry parameters of their own ("a@b.c%3Fattach=..." reads as
    // "a@b.c?attach=..." once decoded), nor the link a fragment.
    QString addresses = url.path(QUrl::FullyDecoded);
    if (const qsizetype question = addresses.indexOf(u'?'); question >= 0) {
        addresses.truncate(question);
        url.setPath(addresses, QUrl::DecodedMode);
    }
    url.setFragment(QString());
    return url;
}

namespace {

/// Opens the link once the user has agreed.
class LinkConfirmation : public UIAlertViewDelegate {
  public:
    LinkConfirmation(QPointer<UIWebView> view, QUrl url, UIWebView::LinkHandler open)
        : view_(std::move(view)), url_(std::move(url)), open_(std::move(open)) {}
    void alertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex) override {
        if (buttonIndex == 1 && view_ && open_)
            open_(url_);
    }

  private:
    QPointer<UIWebView> view_;
    QUrl url_;
    UIWebView::LinkHandler open_;
};

} // namespace

void UIWebView::followLink(const QUrl& link) {
    const std::optional<QUrl> url = offeredLink(base_, link);
    if (!url) {
        QLOG_ERROR("web view: not following %s",
                   link.toString(QUrl::FullyEncoded).toUtf8().constData());
        return;
    }
    // Nothing leaves the app before the user has read where it goes. The encoded form shows
    // every character of the target as it is sent (a look-alike host as its xn-- name).
    const std::string target = url->toString(QUrl::FullyEncoded).toStdString();
    auto alert = UIAlertView::create(
        "",
        //: %1 is the link's full address.
        tr("Open this link in your browser? %1").arg(QString::fromStdString(target)).toStdString(),
        tr("Cancel").toStdString(), {tr("Open").toStdString()});
    alert->setDelegate(
        std::make_unique<LinkConfirmation>(QPointer<UIWebView>(this), *url, linkHandler_));
    alert->show();
}
