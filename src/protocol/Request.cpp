/*
 * Builds the content server's request URLs and one upload request, and submits requests so that a
 * failed exchange also comes back as reply text. The named builders list their parameters and
 * genericRequest joins them into a URL; nothing is sent until a submit function is called. Those
 * functions all end in submit(), which performs the exchange, logs it, and returns either the body
 * of a 200 reply or a made-up "1|message" reply worded with the help of cause(). Settings and the
 * subscriber id are read at each build, so a URL built earlier does not follow a later change.
 */
#include "Request.h"

#include "Properties.h"

#include "DeviceIdentifier.h"
#include "HttpClient.h"
#include "Log.h"
#include "UrlCoding.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

/// The URL as the request line shows it: the address and the request id, nothing else.
std::string requestLineUrl(std::string_view url) {
    const std::size_t query = url.find('?');
    std::string out(url.substr(0, query));
    if (query == std::string_view::npos)
        return out;
    std::string_view rest = url.substr(query + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        // rfind with start position 0 can match only at the very beginning, so this is a
        // starts-with test: a key that merely ends in "requestid=" does not pass.
        if (pair.rfind("requestid=", 0) == 0) {
            out.push_back('?');
            out.append(pair);
            break;
        }
        // The last pair has no '&' after it and must end the loop by emptying rest. Adding 1 to
        // npos would wrap to 0, and the same pair would be looked at forever.
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return out;
}

// An unset key must stay distinct from an empty value: as a request option, the first drops the
// parameter and the second sends "key=".
std::optional<std::string> setting(const char* key) {
    return Properties::sharedInstance().propertyForKey(key);
}

std::string decimal(std::int64_t value) {
    return std::to_string(value);
}

/// A yes/no parameter as the server reads it.
std::string flagText(bool value) {
    return value ? "1" : "0";
}

/// The made-up replies are read as ASCII text fields: a byte outside printable ASCII is
/// carried as '?', and '|' (which would end the message early) as '/'.
std::string asEnvelopeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '|')
            out += '/';
        else if (c < 0x20 || c > 0x7e)
            out += '?';
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string connectionFailure(long status) {
    // The fixed text takes 37 characters and a 64-bit number at most 20 with its sign, so the
    // message and its closing zero fit in 64 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "1|Couldn't connect to server, status %ld", status);
    return text;
}

/// "host:port" of an http(s) URL, the port filled in when the URL leaves it out; the URL as it
/// is when it cannot be read so.
std::string hostAndPort(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return std::string(url);
    const std::string_view name = url.substr(0, scheme);
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest = rest.substr(at + 1); // never a password in a message
    // The colons inside an IPv6 address are not port separators, so only a colon after the closing
    // bracket counts. In "[::1]" the last colon is at 2 and the bracket at 4, so a port is added;
    // in "[::1]:8080" the colon at 5 shows that one is there.
    const std::size_t bracket = rest.rfind(']');
    const std::size_t colon = rest.rfind(':');
    const bool hasPort =
        colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    std::string out(rest);
    if (!hasPort)
        out += name == "https" ? ":443" : ":80";
    return out;
}

std::string seconds(std::chrono::milliseconds time) {
    // Whole seconds are printed as an integer, with the singular for exactly one: 1000 gives "1
    // second", 30000 gives "30 seconds". Other values get three significant digits: 1500 gives
    // "1.5 seconds" and 12345 gives "12.3 seconds".
    const auto ms = time.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    char text[32];
    std::snprintf(text, sizeof text, "%.3g seconds", static_cast<double>(ms) / 1000.0);
    return text;
}

/// Why the exchange failed, for the user, and what it means for trying again.
std::pair<std::string, ExchangeFailure> cause(const HttpResult& result, const HttpRequest& request,
                                              const HttpSettings& settings) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const long status = result.status;
    // The kind of transport failure is looked at before the status, because it tells more. The
    // cases that break instead of returning are explained by the status below the switch.
    switch (result.failure) {
    case HttpFailure::Stopped:
        return {"Stopped waiting for the server.", ExchangeFailure::GivenUp};
    case HttpFailure::Unreachable:
        return {"No server answers at " + hostAndPort(request.url) + ".",
                ExchangeFailure::NoAnswer};
    case HttpFailure::Untrusted:
        // The description comes from the transport and may hold any bytes, so the sentence is
        // cleaned here. submit() cleans it once more, which leaves it as it is.
        return {asEnvelopeText("The server's certificate could not be verified, so nothing was "
                               "sent to " +
                               hostAndPort(request.url) + " (" + result.errorDescription + ")."),
                ExchangeFailure::Failed};
    case HttpFailure::Broken:
        return {"The connection to " + hostAndPort(request.url) +
                    " ended before the server's reply was complete.",
                ExchangeFailure::NoAnswer};
    case HttpFailure::Silent:
        // The cast brings the idle timeout to the milliseconds that seconds() takes, whatever
        // finer unit the setting is kept in.
        return {"The server did not answer for " +
                    seconds(duration_cast<milliseconds>(settings.idleTimeout)) + ".",
                ExchangeFailure::TimedOut};
    case HttpFailure::Deadline:
        return {"The server did not send its whole reply within " + seconds(settings.deadline) +
                    ".",
                ExchangeFailure::TimedOut};
    case HttpFailure::TooLarge:
        // Shifting by 20 bits divides by 1048576 and rounds down, so a limit of 16777216 bytes
        // reads "16 MiB".
        return {"The server's reply was larger than " +
                    std::to_string(settings.maxBodyBytes >> 20) + " MiB.",
                ExchangeFailure::Failed};
    case HttpFailure::Other:
        // A status, when there is one, says more than libcurl's text.
        if (status == 0)
            return {asEnvelopeText(result.errorDescription.empty() ? "The transfer failed."
                                                                   : result.errorDescription),
                    ExchangeFailure::Failed};
        break;
    case HttpFailure::None:
        break;
    }
    const std::string code = "(HTTP " + std::to_string(status) + ")";
    // The tests run from the highest status down, so each one needs only a lower bound: 503 stops
    // here, 404 at the next test, 302 at the one after, and 204 reaches the last return. Only the
    // first group is marked ServerError, which Response::canTryAgain accepts; Refused is not
    // offered again.
    if (status >= 500)
        return {"The server failed on the request " + code + ".", ExchangeFailure::ServerError};
    if (status >= 400)
        return {"The server refused the request " + code + ".", ExchangeFailure::Refused};
    if (status >= 300)
        return {"The server sent the request elsewhere " + code + ".", ExchangeFailure::Refused};
    return {"The server's answer was not a reply " + code + ".", ExchangeFailure::Refused};
}

} // namespace

std::string Request::baseUrl() const {
    return setting("104").value_or("");
}

std::string Request::uploadServerUrl() const {
    return setting("uploadserver").value_or("");
}

HttpRequest Request::toneUploadRequestWithFile(std::int32_t requestId, std::string wave,
                                               const std::string& toneName) const {
    HttpRequest upload;
    upload.method = "POST";
    upload.url = uploadServerUrl();
    // The header is left out altogether when no id is stored, so the server can tell "none" from
    // an empty one.
    if (const auto subscriber = subscriberId())
        upload.headers.emplace_back("subscriberid", *subscriber);
    // The request id travels as a header here, not in the URL, so the short log line of submit()
    // shows it only if the upload address has a requestid parameter itself.
    upload.headers.emplace_back("requestid", std::to_string(requestId));
    upload.headers.emplace_back("Seq", "1");
    upload.headers.emplace_back("total-chunks", "1");
    upload.headers.emplace_back("tonename", percentEncode(toneName));
    upload.headers.emplace_back("content-type", "audio/wav");
    // wave was taken by value, so a caller that moves its audio in pays for no copy on the way to
    // the body.
    upload.body = std::move(wave);
    return upload;
}

std::optional<std::string> Request::subscriberId() {
    return Properties::sharedInstance().subscriberId();
}

// The base URL must have no query of its own, since the '?' is added unconditionally. With id 4, a
// subscriber "7", an absent category and start index 0, the result is the base URL followed by
// "?requestid=4&subscriberid=7&startindex=0".
std::string Request::genericRequest(std::int32_t requestId, const RequestOptions& options) const {
    std::string url = baseUrl();
    url += "?requestid=";
    url += decimal(requestId);
    for (const auto& [key, value] : options) {
        if (!value)
            continue;
        url += '&';
        // Keys are appended as they are, so they must be plain words that need no encoding. Values
        // may be any text: a '&' or '=' in one is encoded and cannot start another parameter.
        url += key;
        url += '=';
        url += percentEncode(*value);
    }
    return url;
}

RequestOptions Request::identityOptions() const {
    // The list order is the order in the URL. The first three entries vanish when their setting is
    // absent, while "mdn" and "platform" are present but empty and go out as "mdn=" and
    // "platform=".
    return {
        {"appid", setting("101")},
        {"versionid", setting("102")},
        {"devicetag", setting("100")},
        {"deviceid", DeviceIdentifier::uniqueIdentifier()},
        {"mdn", ""},
        {"platform", ""},
        {"displaywidth", "320"},
        {"displayheight", "460"},
        {"appresversion", "2"},
        {"billingtype", "1"},
        {"credits", "-1"},
    };
}

std::string Request::initializeRequest() const {
    return genericRequest(0, identityOptions());
}

std::string Request::startupRequest() const {
    RequestOptions options{{"subscriberid", subscriberId()}};
    // The temporary list lives until the loop ends and belongs to nobody else, so its pairs can be
    // moved out. The subscriber id is already in options and therefore stays first.
    for (auto& pair : identityOptions())
        options.push_back(std::move(pair));
    return genericRequest(1, options);
}

std::string Request::subMenuRequest(const std::optional<std::string>& categoryId,
                                    std::int32_t startIndex) const {
    return genericRequest(4, {{"subscriberid", subscriberId()},
                              {"categoryid", categoryId},
                              {"startindex", decimal(startIndex)}});
}

std::string Request::imageRequestWithImageId(const std::optional<std::string>& imageId,
                                             const std::optional<std::string>& extension,
                                             const std::optional<std::string>& renderText,
                                             Saving saving) const {
    // Request id 2 is shared with toneRequestWithImageId; the two differ in their parameters. This
    // one sends "credits" and "rendertext", and "saving" as a flag. An empty render text still
    // goes out as "rendertext=".
    return genericRequest(2, {{"subscriberid", subscriberId()},
                              {"credits", "-1"},
                              {"imageid", imageId},
                              {"extension", extension},
                              {"rendertext", renderText},
                              {"saving", flagText(saving == Saving::Yes)}});
}

std::string Request::toneRequestWithImageId(const std::optional<std::string>& imageId,
                                            std::int32_t parentId,
                                            const std::optional<std::string>& extension,
                                            std::int32_t saving) const {
    // Here "saving" is a number passed through unchanged, not the Saving flag of the image
    // request, so values other than 0 and 1 can reach the server.
    return genericRequest(2, {{"subscriberid", subscriberId()},
                              {"imageid", imageId},
                              {"parentid", decimal(parentId)},
                              {"extension", extension},
                              {"saving", decimal(saving)}});
}

std::string Request::toneInfoRequestWithImageId(const std::optional<std::string>& imageId) const {
    return genericRequest(134, {{"subscriberid", subscriberId()}, {"imageid", imageId}});
}

std::string Request::favoriteRequestWithRefId(const std::optional<std::string>& refId,
                                              Wishlist wishlist) const {
    return genericRequest(5, {{"subscriberid", subscriberId()},
                              {"refid", refId},
                              {"wishlist", flagText(wishlist == Wishlist::Yes)}});
}

std::string Request::favoriteEditRequestWithImageId(std::int32_t requestId,
                                                    const std::optional<std::string>& imageId,
                                                    FavoriteEdit favorite) const {
    // One request covers both directions: Add sends "favorite=1" and Remove sends "favorite=0".
    // The enum does not convert to bool by itself, hence the comparison.
    return genericRequest(requestId, {{"subscriberid", subscriberId()},
                                      {"imageid", imageId},
                                      {"favorite", flagText(favorite == FavoriteEdit::Add)}});
}

std::string
Request::favoritePicturesRequestWithRefId(std::int32_t requestId,
                                          const std::optional<std::string>& refId) const {
    return genericRequest(requestId, {{"subscriberid", subscriberId()}, {"refid", refId}});
}

std::string Request::searchRequestWithText(std::int32_t requestId,
                                           const std::optional<std::string>& searchText,
                                           std::int32_t startIndex) const {
    return genericRequest(requestId, {{"subscriberid", subscriberId()},
                                      {"searchtext", searchText},
                                      {"startindex", decimal(startIndex)}});
}

std::string Request::surveyRequestWithSurveytId(const std::optional<std::string>& surveyId) const {
    return genericRequest(69, {{"subscriberid", subscriberId()}, {"id", surveyId}});
}

std::string
Request::submitSurveyRequestWithSurveyId(const std::optional<std::string>& surveyId,
                                         const std::optional<std::string>& answer) const {
    // The survey's id goes under "surveyid" here but under "id" in the request that fetches the
    // survey, so the two keys must not be unified on this side alone.
    return genericRequest(
        9, {{"subscriberid", subscriberId()}, {"surveyid", surveyId}, {"answer", answer}});
}

std::string
Request::submitFeedbackRequestWithFeedbackId(const std::optional<std::string>& feedbackId,
                                             const std::optional<std::string>& feedback) const {
    return genericRequest(
        10, {{"subscriberid", subscriberId()}, {"id", feedbackId}, {"feedback", feedback}});
}

std::string Request::getDebitRequestWithType(const std::optional<std::string>& type,
                                             const std::optional<std::string>& imageId,
                                             const std::optional<std::string>& searchText,
                                             const std::optional<std::string>& renderText,
                                             const std::optional<std::string>& billingType) const {
    // The URL order differs from the argument order: the image id precedes the type. All five
    // arguments have the same type, so swapped ones compile without complaint and end up under the
    // wrong key.
    return genericRequest(3, {{"subscriberid", subscriberId()},
                              {"imageid", imageId},
                              {"type", type},
                              {"searchtext", searchText},
                              {"rendertext", renderText},
                              {"billingtype", billingType}});
}

std::string Request::giftRequestWithImageId(const GiftRequest& gift) const {
    // An empty text is treated like an absent one, so "rendertext" is left out in both cases,
    // unlike in the image request. Note also that "fordownload" is spelled "true" or "false" and
    // not "1" or "0".
    const auto& renderText = gift.renderText;
    return genericRequest(
        136, {{"subscriberid", subscriberId()},
              {"imageid", gift.imageId},
              {"from", gift.from},
              {"to", gift.to},
              {"msg", gift.message},
              {"fordownload", std::string(gift.forDownload ? "true" : "false")},
              {"rendertext", renderText && !renderText->empty() ? renderText : std::nullopt}});
}

std::string Request::doLikeItRequestWithImageId(const std::optional<std::string>& imageId,
                                                const std::optional<std::string>& tempFileKey,
                                                const std::optional<std::string>& voiceFileKey,
                                                const std::optional<std::string>& imageName) const {
    return genericRequest(135, {{"subscriberid", subscriberId()},
                                {"imageid", imageId},
                                {"tempfilekey", tempFileKey},
                                {"voicefilekey", voiceFileKey},
                                {"imagename", imageName}});
}

std::string Request::submitRequest(const std::string& url) const {
    return submitRequest(url, HttpClient::shared());
}

std::string Request::submitRequest(const std::string& url, HttpClient& client) const {
    return submitRequestWithURLRequest(getRequest(url), client);
}

std::string Request::submitRequestWithURLRequest(const HttpRequest& request) const {
    return submitRequestWithURLRequest(request, HttpClient::shared());
}

std::string Request::submitRequestWithURLRequest(const HttpRequest& request,
                                                 HttpClient& client) const {
    // The reason for a made-up reply is dropped here. A caller that has to tell a time-out from an
    // error reply of the server's own, which can look alike as bytes, needs submit() instead.
    return submit(request, client).bytes;
}

HttpRequest Request::getRequest(const std::string& url) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    return request;
}

Request::Submission Request::submit(const HttpRequest& request, HttpClient& client,
                                    const std::atomic<bool>* stop) const {
    HttpResult result;
    try {
        // The call blocks until the exchange is over. A null stop, the default, means that there
        // is no flag for the caller to set.
        result = client.perform(request, stop);
    } catch (const std::exception& e) {
        // Counts as no reply at all, like any other transport failure.
        result = HttpResult{};
        result.errorDescription = e.what();
        // With no status to go by, cause() reports this kind as Failed with the exception's text
        // as the reason, so the user is not offered another try.
        result.failure = HttpFailure::Other;
    }

    // The URL may carry the subscriber id; logs only ever see it redacted.
    const std::string url = redactUrl(request.url);
    const std::string error =
        result.errorDescription.empty() ? std::string("(null)") : result.errorDescription;
    QLOG("SUBMIT response:%s %s status %ld, %zu bytes error: %s", request.method.c_str(),
         url.c_str(), result.status, result.body.size(), error.c_str());
    // The one line every exchange leaves in the log, trace on or off: which request it was,
    // without the parameters that say who is asking (device, subscriber, addresses).
    const std::string shortUrl = requestLineUrl(request.url);
    if (result.errorDescription.empty())
        QLOG_INFO("%s %s: status %ld, %zu bytes", request.method.c_str(), shortUrl.c_str(),
                  result.status, result.body.size());
    else
        QLOG_INFO("%s %s: status %ld, %zu bytes, %s", request.method.c_str(), shortUrl.c_str(),
                  result.status, result.body.size(), result.errorDescription.c_str());

    // The status decides first: without any reply it counts as 0, whatever the error says.
    // The second line says why, in words a user can act on.
    if (result.status != 200) {
        // The client's own settings are passed along because the messages quote its time limits
        // and size limit.
        const auto [why, failure] = cause(result, request, client.settings());
        // The reply keeps its "1|" and its line break because only the reason is cleaned. A 404
        // gives "1|Couldn't connect to server, status 404", then on the second line "The server
        // refused the request (HTTP 404)."
        std::string reply = connectionFailure(result.status) + "\n" + asEnvelopeText(why);
        QLOG("returning error %s", reply.c_str());
        return {std::move(reply), failure};
    }
    // Only a 200 status gets this far, but the transfer may have ended early. Whatever part of the
    // body arrived is discarded, so a cut-off reply never reaches the parser as a whole one.
    if (!result.transportOk) {
        QLOG("code is %ld data is %zu bytes", result.errorCode, result.body.size());
        std::string description = result.errorDescription.empty()
                                      ? std::string("The transfer failed")
                                      : result.errorDescription;
        // The failure kind is kept even when the text is cleared below, so the caller still learns
        // why the reply was made up.
        auto [why, failure] = cause(result, request, client.settings());
        // A reply too large or a failure of another kind: the description is all there is to
        // say. A time-out or a broken connection says so in the user's words too.
        if (result.failure == HttpFailure::Other || result.failure == HttpFailure::TooLarge)
            why.clear();
        std::string reply =
            "1|" + asEnvelopeText(description) + (why.empty() ? "" : "\n" + asEnvelopeText(why));
        QLOG("returning error %s", reply.c_str());
        return {std::move(reply), failure};
    }
    // The body passes through unaltered, even when it is empty or holds an error envelope. None
    // therefore means that the server itself answered, not that the request succeeded;
    // Response::hasError tells that after parsing.
    return {std::move(result.body), ExchangeFailure::None};
}
