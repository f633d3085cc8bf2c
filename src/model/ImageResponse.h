#pragma once

#include "Bytes.h"
#include "MediaResponse.h"

#include <optional>

/// A picture download: the media header, then eleven texts (previewExtension and
/// targetExtension among them) and the picture data.
class ImageResponse : public MediaResponse {
  public:
    using MediaResponse::MediaResponse;

    void parseCustom() override;
    const char* className() const override { return "ImageResponse"; }

#define QUILLORAS_TEXT_FIELD(name, Name)                                                           \
    const std::string& name() const noexcept {                                                     \
        return name##_;                                                                            \
    }                                                                                              \
    void set##Name(std::string text) {                                                             \
        name##_ = std::move(text);                                                                 \
    }
    QUILLORAS_TEXT_FIELD(somthing1, Somthing1)
    QUILLORAS_TEXT_FIELD(somthing2, Somthing2)
    QUILLORAS_TEXT_FIELD(somthing3, Somthing3)
    QUILLORAS_TEXT_FIELD(somthing4, Somthing4)
    QUILLORAS_TEXT_FIELD(somthing5, Somthing5)
    /// Extension of the picture carried in file.
    QUILLORAS_TEXT_FIELD(previewExtension, PreviewExtension)
    /// Extension of the full picture saved to the album.
    QUILLORAS_TEXT_FIELD(targetExtension, TargetExtension)
    QUILLORAS_TEXT_FIELD(somthing6, Somthing6)
    QUILLORAS_TEXT_FIELD(somthing7, Somthing7)
    QUILLORAS_TEXT_FIELD(somthing8, Somthing8)
    /// Never filled from the wire.
    QUILLORAS_TEXT_FIELD(somthing9, Somthing9)
#undef QUILLORAS_TEXT_FIELD

    const std::optional<Bytes>& file() const noexcept {
        return file_;
    }
    void setFile(std::optional<Bytes> data) {
        file_ = std::move(data);
    }

  private:
    std::string somthing1_, somthing2_, somthing3_, somthing4_, somthing5_;
    std::string previewExtension_;
    std::string targetExtension_;
    std::string somthing6_, somthing7_, somthing8_, somthing9_;
    std::optional<Bytes> file_;
};
