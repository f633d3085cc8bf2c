#pragma once

#include <cstdint>
#include <span>
#include <string>

/// A table row cell as the catalogue model fills it. Qt-free, so the command classes can render
/// their rows without the toolkit; the table view of platform/ui implements it.
class TableViewCell {
  public:
    virtual ~TableViewCell() = default;

    virtual const std::string& reuseIdentifier() const = 0;

    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;

    /// Row image from a shipped picture resource ("playSide.png").
    virtual void setRowImageNamed(const std::string& resourceName) = 0;
    /// Row image decoded from encoded picture bytes (PNG, JPEG or GIF) off the UI thread and shown
    /// once decoded; the row has no image until then, and none when the bytes are refused.
    virtual void setRowImageData(std::span<const std::uint8_t> encoded) = 0;
    virtual void clearRowImage() = 0;

    /// Accessory view showing a shipped picture ("arrow.png").
    virtual void setAccessoryImageNamed(const std::string& resourceName) = 0;
    virtual void clearAccessory() = 0;
};
