#pragma once

#include "GiftRequest.h"
#include "HttpClient.h"
#include "RequestFlags.h"
#include "Response.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// The named parameters of one GET request. Keys are fixed lower-case words, each given once;
/// a pair whose value is absent is left out of the URL, an empty value is sent as "key=".
using RequestOptions = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// Builds the URLs of the content server's requests and submits them. Holds nothing: every
/// build reads the base URL, the identity settings and the subscriber id from the Properties
/// store anew, so a base URL the server sent at start-up applies to every later request.
///
/// Text arguments may be absent (std::nullopt); such a parameter is left out of the URL.
class Request {
  public:
    /// The setting "104"; empty when it is not set.
    std::string baseUrl() const;
    /// The setting "uploadserver"; empty when it is not set.
    std::string uploadServerUrl() const;

    /// base URL + "?requestid=<id>" + "&key=value" for every present option, in the given
    /// order, each value percent-encoded (everything but RFC 3986 unreserved characters).
    std::string genericRequest(std::int32_t requestId, const RequestOptions& options) const;

    /// First contact of a handset without subscriber id (request id 0).
    std::string initializeRequest() const;
    /// Every later start (request id 1): the subscriber id and the same identity parameters.
    std::string startupRequest() const;
    std::string subMenuRequest(const std::optional<std::string>& categoryId,
                               std::int32_t startIndex) const;
    std::string imageRequestWithImageId(const std::optional<std::string>& imageId,
                                        const std::optional<std::string>& extension,
                                        const std::optional<std::string>& renderText,
                                        Saving saving) const;
    std::string toneRequestWithImageId(const std::optional<std::string>& imageId,
                                       std::int32_t parentId,
                                       const std::optional<std::string>& extension,
                                       std::int32_t saving) const;
    std::string toneInfoRequestWithImageId(const std::optional<std::string>& imageId) const;
    std::string favoriteRequestWithRefId(const std::optional<std::string>& refId,
                                         Wishlist wishlist) const;
    /// Adds the tone to the favourites or takes it out, under the request id the server
    /// announced at start-up.
    std::string favoriteEditRequestWithImageId(std::int32_t requestId,
                                               const std::optional<std::string>& imageId,
                                               FavoriteEdit favorite) const;
    /// The pictures among the favourites, under the request id the server announced.
    std::string favoritePicturesRequestWithRefId(std::int32_t requestId,
                                                 const std::optional<std::string>& refId) const;
    /// One page of the catalogue items matching the text, from startIndex on, under the request
    /// id the server announced at start-up.
    std::string searchRequestWithText(std::int32_t requestId,
                                      const std::optional<std::string>& searchText,
                                      std::int32_t startIndex) const;
    std::string surveyRequestWithSurveytId(const std::optional<std::string>& surveyId) const;
    std::string submitSurveyRequestWithSurveyId(const std::optional<std::string>& surveyId,
                                                const std::optional<std::string>& answer) const;
    std::string
    submitFeedbackRequestWithFeedbackId(const std::optional<std::string>& feedbackId,
                                        const std::optional<std::string>& feedback) const;
    std::string getDebitRequestWithType(const std::optional<std::string>& type,
                                        const std::optional<std::string>& imageId,
                                        const std::optional<std::string>& searchText,
                                        const std::optional<std::string>& renderText,
                                        const std::optional<std::string>& billingType) const;
    /// A personal text to draw on a picture travels as `rendertext`, and only when there is
    /// one, so a server that does not know the parameter still gets the request it knows.
    std::string giftRequestWithImageId(const GiftRequest& gift) const;
    std::string doLikeItRequestWithImageId(const std::optional<std::string>& imageId,
                                           const std::optional<std::string>& tempFileKey,
                                           const std::optional<std::string>& voiceFileKey,
                                           const std::optional<std::string>& imageName) const;

    /// The upload of a tone the user cut from an audio file of their own: a POST of the WAVE
    /// to the setting "uploadserver", as a recording goes, under the request id the server
    /// announced at start-up. Headers, in this order: "subscriberid" (left out when none is
    /// stored), "requestid", "Seq" "1", "total-chunks" "1", "tonename" (the name's UTF-8
    /// bytes percent-encoded, so any name fits on one header line), "content-type" "audio/wav".
    HttpRequest toneUploadRequestWithFile(std::int32_t requestId, std::string wave,
                                          const std::string& toneName) const;

    /// What a submission gives: the reply bytes, or a made-up error reply and why it was made.
    struct Submission {
        std::string bytes;
        ExchangeFailure failure = ExchangeFailure::None;
    };
    /// submitRequestWithURLRequest, telling why a made-up reply was made. A made-up reply for a
    /// status other than 200 or a failed transfer says the cause on a second line of its
    /// message. stop, when given, ends the exchange as given up once it is set and the client
    /// interrupted (HttpClient::perform).
    Submission submit(const HttpRequest& request, HttpClient& client,
                      const std::atomic<bool>* stop = nullptr) const;
    /// A plain GET request of url.
    static HttpRequest getRequest(const std::string& url);

    /// A plain GET of url, handed to submitRequestWithURLRequest.
    std::string submitRequest(const std::string& url) const;
    /// The same with a client of the caller's own (a transfer off the main thread that must
    /// not wait for, or hold up, the shared client's).
    std::string submitRequest(const std::string& url, HttpClient& client) const;
    /// Performs the request synchronously with the shared HTTP client. Returns the body of a
    /// 200 reply byte for byte; otherwise a made-up reply in the error envelope:
    /// "1|Couldn't connect to server, status <status>" for any status but 200 (0 when no
    /// reply arrived), or "1|<description>" when a 200 transfer still failed.
    std::string submitRequestWithURLRequest(const HttpRequest& request) const;
    std::string submitRequestWithURLRequest(const HttpRequest& request, HttpClient& client) const;

  private:
    /// The parameters both start-up kinds carry after the subscriber id.
    RequestOptions identityOptions() const;
    static std::optional<std::string> subscriberId();
};
