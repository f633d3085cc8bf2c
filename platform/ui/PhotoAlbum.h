#pragma once

#include "UIImage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

/// Writes a picture into the photo album (Directories::pictures()) as a new file, never
/// replacing one: "Quilloras <date> <time>.<ext>", with " 2", " 3", ... added when the name is
/// taken. The format is the one the extension names (".png", ".jpg"/".jpeg", ".bmp", ...;
/// anything Qt cannot write is written as PNG). Returns the file written, or nullopt when the
/// picture is empty (did not decode) or the file cannot be written; nothing is left behind then.
std::optional<std::filesystem::path>
UIImageWriteToSavedPhotosAlbum(const UIImage& image, const std::string& extension = ".png");

/// The same for encoded picture bytes, which must decode.
std::optional<std::filesystem::path>
UIImageWriteToSavedPhotosAlbum(std::span<const std::uint8_t> encoded, const std::string& extension);
