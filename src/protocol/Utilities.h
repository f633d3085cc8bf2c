#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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

/// The largest media file writeFileToTempDirectory keeps (the tone previews): a larger one is
/// not written, so it is not kept between runs and not played.
inline constexpr std::size_t kMaxMediaFileBytes = std::size_t(32) << 20;

/// Replaces the file name in the documents directory by one holding exactly fileData, and
/// returns its path whether or not that worked. The old file is removed first, so a failed
/// write leaves no file; the new content appears at once (never half-written). Data larger
/// than kMaxMediaFileBytes is not written (the log says so): the path then names no file.
std::filesystem::path writeFileToTempDirectory(const std::string& fileName,
                                               std::string_view fileData);

/// The longest address a gift may be sent to, in bytes (as the e-mail file holds).
inline constexpr std::size_t kMaxRecipientAddressBytes = 320;

/// Why the address (an e-mail address or a phone number, typed or from a contact) cannot be a
/// gift's recipient, as a sentence to show; nullopt when it can. The recipient text is
/// "address|kind|", and the server reads further "|"-separated entries as further recipients,
/// so an address holding a "|" would send the item to people the user never chose. Line
/// breaks, other control characters and bytes that are not UTF-8 are refused too, and so is
/// an address longer than kMaxRecipientAddressBytes.
std::optional<std::string> recipientAddressProblem(std::string_view address);

/// The path writeFileToTempDirectory uses for fileName, without touching the file system.
std::filesystem::path getPathToTempDirectoryForFile(const std::string& fileName);

} // namespace Utilities
