#pragma once

#include "HandlerGroup.h"

#include <cstddef>
#include <string>

/// Recordings: the upload that mixes one over its theme, and like-it, which keeps it as a
/// voice tone.
class UploadHandlers : HandlerGroup {
  public:
    explicit UploadHandlers(ContentService& service) : HandlerGroup(service) {}

    /// The reply to an upload; throws a RequestError when it is refused.
    std::string upload(const ContentService::Upload& upload);
    std::string likeIt(const std::string& subscriber, const Params& params);

  private:
    /// Counts an upload of that size, or refuses it when a limit is met.
    void chargeUpload(const std::string& subscriber, std::size_t bytes);
};
