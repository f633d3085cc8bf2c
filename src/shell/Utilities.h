#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

/// Text, number and file helpers the screens share. (The operations that need the application
/// delegate or the toolkit live with the screens.)
namespace Utilities {

/// text with every "<vers>" replaced, left to right and without rescanning what was put in,
/// by the setting "103" (the version text); an absent setting puts in an empty text.
std::string replaceTokens(std::string_view text);

/// Decimal text of value: a minus sign for negative values, no leading zeros, no grouping.
std::string stringFromInt(std::int32_t value);

/// Replaces the file name in the documents directory by one holding exactly fileData, and
/// returns its path whether or not that worked. The old file is removed first, so a failed
/// write leaves no file; the new content appears at once (never half-written).
std::filesystem::path writeFileToTempDirectory(const std::string& fileName,
                                               std::string_view fileData);

/// The path writeFileToTempDirectory uses for fileName, without touching the file system.
std::filesystem::path getPathToTempDirectoryForFile(const std::string& fileName);

} // namespace Utilities
