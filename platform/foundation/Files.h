#pragma once

#include "Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Files {

/// Replaces path's content so that a reader (or a crash) sees the old or the new content,
/// never a mix: write a temporary file beside it, fsync, rename, fsync the directory.
/// The file ends with the given mode (default: readable and writable by the user only).
/// On any failure the old file is left untouched and the error says why.
Result<void> writeAtomically(const std::filesystem::path& path, std::string_view content,
                             std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);

/// Removes the temporary files a writeAtomically of path left beside it when the process died
/// before the rename. Call it when nothing else is writing path (at start-up); returns how
/// many were removed.
std::size_t removeInterruptedWrites(const std::filesystem::path& path);

/// What readAll reads when the caller names no limit.
inline constexpr std::size_t kDefaultReadLimit = std::size_t(256) << 20;

/// Reads a whole regular file of at most limit bytes. A symbolic link as the last component is
/// not followed, and opening never waits (a FIFO or a device is refused, not opened for
/// reading). Anything else is an error saying why.
Result<std::string> readAll(const std::filesystem::path& path,
                            std::size_t limit = kDefaultReadLimit);

/// readAll for a file of the user's private state: a file that other users could read or
/// write (mode wider than 0600) is tightened to 0600 before it is read, and a file of another
/// user is refused.
Result<std::string> readPrivate(const std::filesystem::path& path, std::size_t limit);

} // namespace Files
