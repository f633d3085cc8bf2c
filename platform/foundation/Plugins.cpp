/*
 * Turns a plugin's file name into a loaded entry symbol. entry() takes its path from locate(),
 * which tries installedPath() before the build directory, and report() logs how it went. Nothing
 * is remembered here; LazyPlugin limits loading to once.
 */
#include "Plugins.h"

#include "Log.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Plugins {

std::string installedPath(const char* file) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return (exe.parent_path() / QUILLORAS_PLUGIN_RELATIVE_DIR / file).lexically_normal().string();
}

std::string locate(const char* file) {
    std::error_code ec;
    const std::string installed = installedPath(file);
    // With ec passed, a missing or unreadable file reads as false instead of throwing.
    if (!installed.empty() && fs::is_regular_file(installed, ec))
        return installed;
    // Not checked for existence: a missing file surfaces as dlopen's error in entry().
    return (fs::path(QUILLORAS_PLUGIN_BUILD_DIR) / file).string();
}

Result<void*> entry(const char* file, const char* entry, std::string& path) {
    // Set before anything can fail, so the caller has the path either way.
    path = locate(file);
    // Local binding: the plugin's libraries stay out of the program's namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read, so it is called once and kept.
        const char* why = dlerror();
        return fail("cannot load " + path + ": " + (why ? why : "unknown error"));
    }
    void* symbol = dlsym(handle, entry);
    if (!symbol)
        return fail(path + " has no " + entry);
    return symbol;
}

void report(const char* what, const std::string& path, const std::string& error) {
    if (error.empty())
        QLOG("%s: loaded %s", what, path.c_str());
    else
        QLOG_ERROR("%s: %s", what, error.c_str());
}

} // namespace Plugins
