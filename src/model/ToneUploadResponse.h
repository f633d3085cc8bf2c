#pragma once

#include "Bytes.h"
#include "Response.h"

#include <optional>
#include <string>

/// Reply to the upload of a recording: statusMessage, voiceFileKey, tempFileKey, then the tone
/// made from the recording as a data block.
class ToneUploadResponse : public Response {
  public:
    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "ToneUploadResponse"; }

    const std::string& statusMessage() const noexcept { return statusMessage_; }
    void setStatusMessage(std::string text) { statusMessage_ = std::move(text); }
    const std::string& voiceFileKey() const noexcept { return voiceFileKey_; }
    void setVoiceFileKey(std::string text) { voiceFileKey_ = std::move(text); }
    const std::string& tempFileKey() const noexcept { return tempFileKey_; }
    void setTempFileKey(std::string text) { tempFileKey_ = std::move(text); }
    const std::optional<Bytes>& file() const noexcept { return file_; }
    void setFile(std::optional<Bytes> data) { file_ = std::move(data); }

  private:
    std::string statusMessage_;
    std::string voiceFileKey_;
    std::string tempFileKey_;
    std::optional<Bytes> file_;
};
