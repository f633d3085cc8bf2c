#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Files {

/// Replaces path's content so that a reader (or a crash) sees the old or the new content,
/// never a mix: write a temporary file beside it, fsync, rename, fsync the directory.
/// The file ends with the given mode (default: readable and writable by the user only).
/// Returns false and leaves the old file untouched on any failure; error says why.
bool writeAtomically(const std::filesystem::path& path, std::string_view content,
                     std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write,
                     std::string* error = nullptr);

/// Removes the temporary files a writeAtomically of path left beside it when the process died
/// before the rename. Call it when nothing else is writing path (at start-up); returns how
/// many were removed.
std::size_t removeInterruptedWrites(const std::filesystem::path& path);

/// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> readAll(const std::filesystem::path& path);

} // namespace Files
