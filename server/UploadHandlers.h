#pragma once

#include "HandlerGroup.h"

#include <cstddef>
#include <string>

/// Recordings: the upload that mixes one over its theme, and like-it, which keeps it as a
/// voice tone; and the upload of a tone the user cut from a file of their own, kept at once
/// under the name it came with.
class UploadHandlers : HandlerGroup {
  public:
    explicit UploadHandlers(ContentService& service) : HandlerGroup(service) {}

    /// The reply to an upload; throws a RequestError when it is refused.
    std::string upload(const ContentService::Upload& upload);
    std::string likeIt(const std::string& subscriber, const Params& params);
    /// The reply to the upload of a cut tone (the id of the own item it became); throws a
    /// RequestError when it is refused.
    std::string toneUpload(const ContentService::Upload& upload);

    /// The most characters of a tone's name, recorded or cut.
    static constexpr std::size_t kToneNameLength = 40;
    /// The theme of a tone cut from the user's own file: none.
    static constexpr int kNoTheme = 0;

  private:
    Database::UploadQuota uploadQuota() const;
    [[noreturn]] void refuseOverQuota(const Database::UploadUsage& held) const;
    /// Refuses a body that is not of audio/wav, is over the upload limit or empty.
    void checkBody(const ContentService::Upload& upload, const std::string& what);
    /// The name trimmed of spaces; refused when empty, too long, or holding a control
    /// character, '|' or a bidirectional control.
    static std::string toneName(std::string name);
    /// Refuses an upload of that many bytes that the subscriber's stored uploads leave no room
    /// for.
    void requireUploadRoom(const std::string& subscriber, std::size_t bytes);
    /// Counts an upload of that size, or refuses it when a limit is met.
    void chargeUpload(const std::string& subscriber, std::size_t bytes);
};
