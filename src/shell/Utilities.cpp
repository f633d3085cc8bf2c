/*
 * Fills the version text into strings, formats integers and writes files into the documents
 * directory. The write helper gets its path from the path helper, so a caller can work out
 * beforehand where a file will land.
 */
#include "Utilities.h"

#include "Properties.h"

#include "Directories.h"
#include "Files.h"
#include "Log.h"

#include <system_error>

namespace Utilities {

std::string replaceTokens(std::string_view text) {
    static constexpr std::string_view token = "<vers>";
    const std::string version = Properties::sharedInstance().propertyForKey("103").value_or("");
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // from lies just past the last token found, so "a<vers>b" with version "2.0" appends "a", then
    // "2.0", and the tail "b" after the loop.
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
    // ec keeps remove from throwing; a removal that fails does not stop the write.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::string error;
    if (!Files::writeAtomically(
            path, fileData,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, &error))
        QLOG_ERROR("Could not write %s: %s", path.c_str(), error.c_str());
    return path;
}

} // namespace Utilities
