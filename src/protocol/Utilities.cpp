/*
 * Fills the version into texts, formats numbers, stores media files in the documents directory and
 * vets gift recipients. The functions keep no state of their own: the version is read from
 * Properties on each replacement, and writing goes through the same path helper that callers can
 * use, so a file written under a name is found again under it.
 */
#include "Utilities.h"

#include "Properties.h"

#include "Directories.h"
#include "Files.h"
#include "Log.h"

#include <system_error>

namespace Utilities {

// With the version "2", "a<vers>b" finds the token at 1, appends "a" and "2", then resumes at 7
// and copies the tail "b".
std::string replaceTokens(std::string_view text) {
    static constexpr std::string_view token = "<vers>";
    const std::string version = Properties::sharedInstance().propertyForKey("103").value_or("");
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(token, from)) != std::string_view::npos;
         from = at + token.size()) {
        out.append(text.substr(from, at - from));
        out.append(version);
    }
    out.append(text.substr(from));
    return out;
}

std::string stringFromInt(std::int32_t value) {
    return std::to_string(value);
}

std::filesystem::path getPathToTempDirectoryForFile(const std::string& fileName) {
    return Directories::documents() / fileName;
}

std::filesystem::path writeFileToTempDirectory(const std::string& fileName,
                                               std::string_view fileData) {
    const std::filesystem::path path = getPathToTempDirectoryForFile(fileName);
    std::error_code ec;
    // Removal comes before the size check, so oversized data also drops the old file. The
    // error_code overload reports a failure without throwing.
    std::filesystem::remove(path, ec);
    if (fileData.size() > kMaxMediaFileBytes) {
        QLOG_ERROR("Not keeping %s: %zu bytes, more than the %zu a media file may have",
                   path.c_str(), fileData.size(), kMaxMediaFileBytes);
        return path;
    }
    if (auto written = Files::writeAtomically(path, fileData,
                                              std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write);
        !written)
        QLOG_ERROR("Could not write %s: %s", path.c_str(), written.error().c_str());
    return path;
}

// The sentences match templates in ClientTexts; rewording one here alone leaves it untranslated
// there. The limit counts bytes, not characters: 320 pass, 321 are refused.
std::optional<std::string> recipientAddressProblem(std::string_view address) {
    if (address.find('|') != std::string_view::npos)
        return "An address cannot hold the character \"|\".";
    if (!Properties::isPrintableUtf8(address))
        return "An address cannot hold a line break or another control character.";
    // The Unicode line and paragraph separators are printable for the check above.
    if (address.find("\u2028") != std::string_view::npos ||
        address.find("\u2029") != std::string_view::npos)
        return "An address cannot hold a line break or another control character.";
    if (address.size() > kMaxRecipientAddressBytes)
        return "An address can be at most " + std::to_string(kMaxRecipientAddressBytes) +
               " bytes long.";
    return std::nullopt;
}

} // namespace Utilities
