/*
 * Resolves bare file names to paths under one resource root. The root is the redirection when one
 * is set, otherwise the result of a single probe that is kept from then on. One mutex guards both
 * values.
 */
#include "Resources.h"

#include <mutex>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::mutex gMutex;
std::optional<fs::path> gOverride;
std::optional<fs::path> gFound;

fs::path locate() {
    std::error_code ec;
    // An installed program finds bin/../share/quilloras/resources.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For example, /usr/bin/app leads to /usr/share/quilloras/resources.
        fs::path installed = exe.parent_path().parent_path() / "share" / "quilloras" / "resources";
        if (fs::is_directory(installed, ec))
            return installed;
    }
    return fs::path(QUILLORAS_SOURCE_RESOURCES_DIR);
}

/// Names come from the server too, so a name may only pick a file, never walk the tree.
bool acceptableName(std::string_view name) {
    // Any ".." is refused, so a name such as "a..b.png" is never found either.
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name != ".";
}

} // namespace

namespace Resources {

fs::path directory() {
    std::lock_guard lock(gMutex);
    if (gOverride)
        return *gOverride;
    if (!gFound)
        gFound = locate();
    return *gFound;
}

std::optional<fs::path> pathFor(const std::string& name) {
    if (!acceptableName(name))
        return std::nullopt;
    fs::path dir = directory();
    // The empty entry tries the root itself first, so a file there hides one of the same name in
    // images, sounds or layouts.
    for (const char* sub : {"", "images", "sounds", "layouts"}) {
        fs::path candidate = *sub ? dir / sub / name : dir / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

void redirect(std::optional<fs::path> directory) {
    std::lock_guard lock(gMutex);
    gOverride = std::move(directory);
}

} // namespace Resources
