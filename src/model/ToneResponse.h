/*
 * Holds what a tone download reply says about its audio, on top of what MediaResponse keeps.
 * parseCustom fills the members in reply order, and the accessors then hand them out or replace
 * them one at a time. Until parsing or a setter changes them, the getters give the defaults below:
 * false, zero, empty text and no audio.
 */
#pragma once

#include "Bytes.h"
#include "MediaResponse.h"

#include <optional>

/// A tone download: the media header, then allowFavorite, installTypeId, brewPlayerId,
/// saveInShared, three ignored texts, installExtension, installPath, maxPreviewTime and the
/// tone's audio data.
class ToneResponse : public MediaResponse {
  public:
    using MediaResponse::MediaResponse;

    // Overwrites every member declared here, so values set beforehand through the setters do not
    // survive it.
    void parseCustom() override;
    const char* className() const override { return "ToneResponse"; }

    bool allowFavorite() const noexcept { return allowFavorite_; }
    void setAllowFavorite(bool value) noexcept { allowFavorite_ = value; }
    std::int32_t installTypeId() const noexcept { return installTypeId_; }
    void setInstallTypeId(std::int32_t value) noexcept { installTypeId_ = value; }
    std::int32_t brewPlayerId() const noexcept { return brewPlayerId_; }
    void setBrewPlayerId(std::int32_t value) noexcept { brewPlayerId_ = value; }
    bool saveInShared() const noexcept { return saveInShared_; }
    void setSaveInShared(bool value) noexcept { saveInShared_ = value; }
    // The reference points into this object: copy the text if it must outlast the response or a
    // later change.
    const std::string& installExtension() const noexcept { return installExtension_; }
    void setInstallExtension(std::string text) { installExtension_ = std::move(text); }
    const std::string& installPath() const noexcept { return installPath_; }
    void setInstallPath(std::string text) { installPath_ = std::move(text); }
    std::int32_t maxPreviewTime() const noexcept { return maxPreviewTime_; }
    void setMaxPreviewTime(std::int32_t value) noexcept { maxPreviewTime_ = value; }
    /// None when the reply carried no audio (length 0 or less, or an error).
    const std::optional<Bytes>& file() const noexcept { return file_; }
    void setFile(std::optional<Bytes> data) { file_ = std::move(data); }

  private:
    bool allowFavorite_ = false;
    std::int32_t installTypeId_ = 0;
    std::int32_t brewPlayerId_ = 0;
    bool saveInShared_ = false;
    std::string installExtension_;
    std::string installPath_;
    std::int32_t maxPreviewTime_ = 0;
    // Optional, so that a reply without audio can be told from one with a block; test it before
    // dereferencing.
    std::optional<Bytes> file_;
};
