#pragma once

#include "DebitResponse.h"
#include "FavoriteEditResponse.h"
#include "GiftRequest.h"
#include "GiftResponse.h"
#include "ImageResponse.h"
#include "InitialResponse.h"
#include "LikeItResponse.h"
#include "RequestFlags.h"
#include "SearchResponse.h"
#include "SubMenuItemResponse.h"
#include "SubmitSurveyResponse.h"
#include "SurveyResponse.h"
#include "ToneInfoResponse.h"
#include "ToneResponse.h"
#include "ToneUploadResponse.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

/// The one door from the screens to the content server. Every operation performs one whole
/// exchange synchronously (build the URL, submit, parse the reply) and returns the parsed
/// reply, which the caller owns. Nothing here throws and nothing returns null: a failure of
/// the transport or of the server comes back as a reply whose hasError is set.
namespace CommunicationManager {

using Text = std::optional<std::string>;

/// The start-up exchange: loads the stored subscriber id and e-mail address, then sends the
/// start-up request (request id 1) when a subscriber id is stored, else the initial request.
std::unique_ptr<InitialResponse> connect();

/// The start-up exchange under way, from beginConnect. Destroying it unfinished waits for the
/// transfer to end and drops the reply.
class PendingConnect {
  public:
    struct State;
    PendingConnect(std::shared_ptr<State> state, std::thread worker);
    ~PendingConnect();
    PendingConnect(const PendingConnect&) = delete;
    PendingConnect& operator=(const PendingConnect&) = delete;

    /// Waits for the reply (running the main run loop meanwhile when called on its thread),
    /// then parses it and keeps what it brings exactly as connect does. Call it once, on the
    /// thread that began the exchange.
    std::unique_ptr<InitialResponse> finish();

  private:
    std::shared_ptr<State> state_;
    std::thread worker_;
};

/// connect in two halves, so that the caller can do other work while the request is on the
/// network: loads the stored ids and builds the request here, sends it from a thread of its
/// own and returns at once. Only the transfer leaves the calling thread; whatever touches the
/// Properties store happens here or in finish().
std::unique_ptr<PendingConnect> beginConnect();
/// First contact (request id 0); stores and saves the reply's subscriber id, which is absent
/// after an error reply (nothing is written then).
std::unique_ptr<InitialResponse> initialRequest();
/// Returning start (request id 1); the reply's subscriber id is not stored.
std::unique_ptr<InitialResponse> startupRequest();
/// Sets the store's subscriber id and saves it to the subscriber file.
void pushSubscriberId(const Text& subscriberId);

std::unique_ptr<SubMenuItemResponse> subMenuRequest(std::int32_t categoryId,
                                                    std::int32_t startIndex);
std::unique_ptr<SubMenuItemResponse> favoriteRequestWithRefId(const Text& refId,
                                                              Wishlist isWishlist);
/// The request id under which the server takes favourite edits, as it announced in the
/// start-up reply's settings ("favoriteEditRequestId"); absent when it announced none.
std::optional<std::int32_t> favoriteEditRequestId();
/// The request id of the pictures among the favourites ("favoritePicturesRequestId" in the
/// start-up reply's settings); absent when the server announced none. The favourites list
/// itself is a page of tones, so pictures come in a page of pictures of their own.
std::optional<std::int32_t> favoritePicturesRequestId();
/// The pictures among the favourites, a page of pictures; an error reply without sending
/// anything when the server announced no such request.
std::unique_ptr<SubMenuItemResponse> favoritePicturesRequestWithRefId(const Text& refId);

enum class FavoriteKind { Tone, Picture };
/// Adds the tone or picture to the favourites or takes it out; an error reply without sending
/// anything when the server announced no such request.
std::unique_ptr<FavoriteEditResponse>
favoriteEditRequestWithImageId(const Text& imageId, FavoriteEdit favorite,
                               FavoriteKind kind = FavoriteKind::Tone);
/// Whether the item is a favourite as far as this run has seen: from the last list of its
/// kind fetched and every edit since. The first call of a run for a kind fetches that list
/// (one exchange, on the caller's thread, inside the caller's loading bracket).
bool isKnownFavorite(const std::string& imageId, FavoriteKind kind = FavoriteKind::Tone);
/// Counts the favourite edits of this run, so a list fetched before one knows it is stale.
std::uint64_t favoriteEditCount();
/// The request id under which the server searches its catalogue, as it announced in the
/// start-up reply's settings ("searchRequestId"); absent when it announced none.
std::optional<std::int32_t> searchRequestId();
/// One page of the items matching the text, from startIndex on; an error reply without
/// sending anything when the server announced no search.
std::unique_ptr<SearchResponse> searchRequestWithText(const Text& searchText,
                                                      std::int32_t startIndex);
/// The same exchange off the main thread, for results as the user types: the URL is built
/// here (call on the main thread), the transfer runs on a worker with a connection of its own,
/// and done is posted to the main run loop with the reply. A request still waiting for the
/// worker when a newer one comes is dropped without calling its done; a transfer under way
/// always ends with its done, so the caller must tell an old reply from the latest itself.
void searchRequestInBackground(const Text& searchText, std::int32_t startIndex,
                               std::function<void(std::unique_ptr<SearchResponse>)> done);
/// For a process that is quitting: abandons the background transfer under way at once, without
/// calling its done, and drops every background request from then on. Call on the main thread.
void endBackgroundExchanges();
std::unique_ptr<ToneResponse> toneRequestWithImageId(const Text& imageId, std::int32_t parentId,
                                                     const Text& extension, std::int32_t saving);
std::unique_ptr<ImageResponse> imageRequestWithImageId(const Text& imageId, const Text& extension,
                                                       const Text& renderText, Saving saving);
std::unique_ptr<ToneInfoResponse> toneInfoRequestWithImageId(const Text& imageId);
std::unique_ptr<SurveyResponse> surveyRequestWithSurveyId(const Text& surveyId);
std::unique_ptr<SubmitSurveyResponse> submitSurveyRequestWithSurveyId(const Text& surveyId,
                                                                      const Text& answer);
/// The feedback reply has the survey answer's shape.
std::unique_ptr<SubmitSurveyResponse> submitFeedbackRequestWithFeedbackId(const Text& feedbackId,
                                                                          const Text& feedback);
std::unique_ptr<DebitResponse> submitDebitRequestWithType(const Text& type, const Text& imageId,
                                                          const Text& searchText,
                                                          const Text& renderText,
                                                          const Text& billingType);
std::unique_ptr<GiftResponse> giftRequestWithImageId(const GiftRequest& gift);
std::unique_ptr<LikeItResponse> doLikeItRequestWithImageId(const Text& imageId,
                                                           const Text& tempFileKey,
                                                           const Text& voiceFileKey,
                                                           const Text& imageName);

/// Uploads the recording fileName of the temporary directory in one POST to the setting
/// "uploadserver", its parameters in headers, the whole file as the body. The file is read
/// completely before anything is sent; a name that is not a plain file name, or a file that
/// cannot be read, gives an error reply and no request.
std::unique_ptr<ToneUploadResponse> sendUploadRequestWithThemeId(const Text& themeId,
                                                                 const std::string& filePath);

/// The request id under which the server takes tones cut from the user's own files, from the
/// start-up reply's settings ("toneUploadRequestId"); absent when it announced none.
std::optional<std::int32_t> toneUploadRequestId();
/// Uploads a tone already cut (a WAVE file, at most the server's length) under the name the
/// user gave; the server keeps it among the subscriber's own items and answers with its id.
/// The file is read whole before anything is sent (a FIFO or a device is refused, never
/// waited on); a file that cannot be read, a WAVE cut short, or a server that announced no
/// such upload gives an error reply and no request.
std::unique_ptr<LikeItResponse> toneUploadRequestWithFile(const std::filesystem::path& file,
                                                          const std::string& toneName);
/// The same for a tone already in memory.
std::unique_ptr<LikeItResponse> toneUploadRequestWithWave(std::string wave,
                                                          const std::string& toneName);

} // namespace CommunicationManager
