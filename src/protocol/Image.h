#pragma once

#include "Bytes.h"

#include <optional>
#include <string>

/// A named picture sent by the server: its name and its encoded bytes (any format the
/// platform's image decoder takes). Decoding belongs to the UI layer, which is handed
/// imageData (see TableViewCell::setRowImageData); the model stays toolkit-free.
class Image {
  public:
    Image() = default;
    Image(std::string name, std::optional<Bytes> imageData)
        : name_(std::move(name)), imageData_(std::move(imageData)) {}

    static Image imageNamed(std::string name, std::optional<Bytes> data) {
        return Image(std::move(name), std::move(data));
    }

    const std::string& name() const noexcept { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    /// None when the server sent a length of 0 or less.
    const std::optional<Bytes>& imageData() const noexcept { return imageData_; }
    void setImageData(std::optional<Bytes> data) { imageData_ = std::move(data); }

  private:
    std::string name_;
    std::optional<Bytes> imageData_;
};
