#pragma once

#include "Result.h"

#include <filesystem>
#include <string_view>

/// Writes `bytes` to `temp` (created 0600, never through a link), syncs it and renames it to
/// `final`, so that a reader finds the whole file or none. When it cannot (a full disk, say) it
/// removes `temp` and fails naming `final` and the cause.
Result<void> writeWholeFile(const std::filesystem::path& temp, const std::filesystem::path& final,
                            std::string_view bytes);
