/*
 * Finds and creates the directories for documents, temporary files and pictures. An override set
 * by redirect() wins over the environment, which wins over the built-in default. The public
 * functions hold gMutex throughout, so the helpers they call must not lock it. Paths are worked
 * out anew on each call, except for a directory made with mkdtemp, which is kept in gMadeTemporary
 * and deleted at exit.
 */
#include "Directories.h"

#include "Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::mutex gMutex;
std::optional<fs::path> gDocumentsOverride;
std::optional<fs::path> gTemporaryOverride;
std::optional<fs::path> gPicturesOverride;
// The private directory made with mkdtemp, kept for the rest of the process.
std::optional<fs::path> gMadeTemporary;
// Kept apart from gMadeTemporary, because that one is forgotten by reset() or replaced, while the
// directories it named still have to be deleted.
std::vector<fs::path> gRemoveAtExit;

// An empty variable counts as unset, so callers may use front() on the result without a check.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// A relative HOME is passed over in favour of the effective user's passwd entry, and the root
// directory is the last resort.
fs::path homeDirectory() {
    if (auto home = environment("HOME"); home && home->front() == '/')
        return *home;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return "/";
}

/// XDG base directories must be absolute; a relative value is ignored.
std::optional<fs::path> absoluteEnvironmentPath(const char* name) {
    auto value = environment(name);
    if (!value || value->front() != '/')
        return std::nullopt;
    return fs::path(*value);
}

/// Makes dir (and missing parents) and gives the last component mode 0700 when this call
/// creates it. An existing directory of ours is tightened to 0700; one of another user or a
/// symlink is refused.
bool ensurePrivateDirectory(const fs::path& dir) {
    // An error here is ignored on purpose of the next step: with a parent missing, mkdir fails too
    // and logs the reason.
    std::error_code ec;
    if (dir.has_parent_path())
        fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        QLOG_ERROR("cannot create directory %s: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    // lstat doesn't follow a symlink, so a link to a directory fails the S_ISDIR test.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        QLOG_ERROR("not a directory: %s", dir.c_str());
        return false;
    }
    if (st.st_uid != geteuid()) {
        QLOG_ERROR("directory %s belongs to another user", dir.c_str());
        return false;
    }
    // The mask picks the group's and others' bits: 0755 leaves 055 and is changed to 0700, while
    // 0700 leaves 0 and is not touched.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        QLOG_ERROR("cannot make %s private: %s", dir.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Errors are dropped, so a directory that can't be removed doesn't keep the others from being
// deleted.
void removeMadeTemporaries() {
    std::lock_guard lock(gMutex);
    for (const auto& dir : gRemoveAtExit) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    gRemoveAtExit.clear();
}

fs::path makeTemporaryLocked() {
    fs::path base = absoluteEnvironmentPath("TMPDIR").value_or("/tmp");
    // mkdtemp replaces the six X in place, so it needs a writable string, which then holds the
    // real path.
    std::string pattern = (base / "quilloras-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        QLOG_ERROR("cannot create a temporary directory under %s: %s", base.c_str(),
                   std::strerror(errno));
        pattern = "/tmp/quilloras-XXXXXX";
        // If /tmp fails as well, the base directory itself is returned. It is not added to
        // gRemoveAtExit, so it is not deleted at exit.
        if (::mkdtemp(pattern.data()) == nullptr)
            return base;
    }
    // The static registers the handler once, however many directories are made. Registered after
    // start-up, it runs before the globals above are destroyed and so can still use them.
    static bool registered = (std::atexit(removeMadeTemporaries), true);
    (void)registered;
    gRemoveAtExit.push_back(pattern);
    return pattern;
}

/// $XDG_RUNTIME_DIR/quilloras when the runtime directory exists and is this user's.
std::optional<fs::path> runtimeTemporary() {
    auto runtime = absoluteEnvironmentPath("XDG_RUNTIME_DIR");
    if (!runtime)
        return std::nullopt;
    struct stat st {};
    // Write and search permission are both needed to create an entry in the runtime directory.
    if (::stat(runtime->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        ::access(runtime->c_str(), W_OK | X_OK) != 0)
        return std::nullopt;
    fs::path dir = *runtime / "quilloras";
    if (!ensurePrivateDirectory(dir))
        return std::nullopt;
    return dir;
}

/// XDG_PICTURES_DIR from user-dirs.dirs, whose lines read XDG_PICTURES_DIR="$HOME/Pictures".
std::optional<fs::path> userDirsPictures(const fs::path& home) {
    fs::path config = absoluteEnvironmentPath("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    std::optional<fs::path> found;
    while (std::getline(in, line)) {
        // Leading blanks are skipped; 17 is the length of "XDG_PICTURES_DIR=", so commented-out
        // lines don't match.
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 17, "XDG_PICTURES_DIR=") != 0)
            continue;
        std::string value = line.substr(start + 17);
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) {
            // "$HOME/Pictures" leaves "/Pictures"; "$HOMEwork" leaves "work", which names
            // something else and is skipped.
            std::string rest = value.substr(5);
            if (!rest.empty() && rest.front() != '/')
                continue;
            // "$HOME/" alone means the feature is off; fall back to the default.
            if (rest.empty() || rest == "/")
                continue;
            // The slash has to go, because joining an absolute path would replace home:
            // "/Pictures" becomes "Pictures" and gives home/Pictures.
            found = home / rest.substr(1);
        } else if (!value.empty() && value.front() == '/') {
            found = fs::path(value);
        }
    }
    // The last usable line wins; a malformed one after it doesn't undo it.
    return found;
}

} // namespace

namespace Directories {

fs::path documents() {
    std::lock_guard lock(gMutex);
    fs::path dir;
    if (gDocumentsOverride) {
        dir = *gDocumentsOverride;
    } else if (auto data = absoluteEnvironmentPath("XDG_DATA_HOME")) {
        dir = *data / "quilloras";
    } else {
        dir = homeDirectory() / ".local" / "share" / "quilloras";
    }
    // A failure is logged there and the path returned all the same.
    ensurePrivateDirectory(dir);
    return dir;
}

fs::path temporary() {
    std::lock_guard lock(gMutex);
    if (gTemporaryOverride) {
        ensurePrivateDirectory(*gTemporaryOverride);
        return *gTemporaryOverride;
    }
    // Tried before gMadeTemporary, so a runtime directory that becomes usable later takes over
    // from one made earlier.
    if (auto runtime = runtimeTemporary())
        return *runtime;
    // Someone may have cleaned the temporary area under us; make a fresh one then.
    if (gMadeTemporary) {
        struct stat st {};
        if (::lstat(gMadeTemporary->c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid())
            return *gMadeTemporary;
    }
    gMadeTemporary = makeTemporaryLocked();
    return *gMadeTemporary;
}

fs::path pictures() {
    std::lock_guard lock(gMutex);
    fs::path dir;
    if (gPicturesOverride) {
        dir = *gPicturesOverride;
    } else {
        fs::path home = homeDirectory();
        dir = userDirsPictures(home).value_or(home / "Pictures");
    }
    // The photo album is the user's own folder, shared with other programs: default mode.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        QLOG_ERROR("cannot create directory %s: %s", dir.c_str(), ec.message().c_str());
    return dir;
}

// An empty argument leaves that override as it was, so one directory can be redirected alone; only
// reset() takes overrides away.
void redirect(std::optional<fs::path> documents, std::optional<fs::path> temporary,
              std::optional<fs::path> pictures) {
    std::lock_guard lock(gMutex);
    if (documents)
        gDocumentsOverride = std::move(documents);
    if (temporary)
        gTemporaryOverride = std::move(temporary);
    if (pictures)
        gPicturesOverride = std::move(pictures);
}

// gRemoveAtExit is left alone, so directories already made are still deleted at exit.
void reset() {
    std::lock_guard lock(gMutex);
    gDocumentsOverride.reset();
    gTemporaryOverride.reset();
    gPicturesOverride.reset();
    gMadeTemporary.reset();
}

} // namespace Directories
