/*
 * Reads and replaces whole files with POSIX calls, reporting failures as text in a Result.
 * writeAtomically fills a randomly named temporary file beside the target and renames it over the
 * target; removeInterruptedWrites finds leftovers of that by the same prefix and suffix length.
 * readAll and readPrivate share readOpened, which makes its checks on the open descriptor rather
 * than on the path, so the file checked is the file read.
 */
#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Shared by randomSuffix and removeInterruptedWrites, which recognises leftovers by length: after
// a change, files left with the old length are no longer found.
constexpr std::size_t kSuffixLength = 8;

/// ".<name>.tmp-": what every temporary file of writeAtomically for name starts with.
std::string temporaryPrefix(const fs::path& path) {
    return "." + path.filename().string() + ".tmp-";
}

std::string describe(const std::string& what, const fs::path& path, int err) {
    return what + " " + path.string() + ": " + std::strerror(err);
}

// write may take fewer bytes than offered, so p and left advance by what it took: 10 bytes of
// which 4 are taken leave 6 for the next turn. On false, errno still holds the cause for the
// caller's message.
bool writeAll(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof counts the terminating NUL: 37 for 36 characters, so the highest index is 35.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string s;
    for (std::size_t i = 0; i < kSuffixLength; ++i)
        s.push_back(kAlphabet[pick(generator)]);
    return s;
}

} // namespace

namespace Files {

Result<void> writeAtomically(const fs::path& path, std::string_view content, fs::perms mode) {
    if (path.empty() || !path.has_filename())
        return fail("no file name in \"" + path.string() + "\"");

    fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const auto bits = static_cast<mode_t>(mode & fs::perms::mask);

    // The temporary file lives beside the target so the rename stays within one file system.
    int fd = -1;
    fs::path temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        std::string name = temporaryPrefix(path);
        name.append(randomSuffix());
        temp = dir / name;
        // O_EXCL makes open fail with EEXIST if the name is taken, so another writer's file is not
        // reused; that error alone is worth a new suffix. The bits do not limit this descriptor: a
        // file created with mode 0400 can still be written through it.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, bits);
        if (fd < 0 && errno != EEXIST)
            return fail(describe("cannot create", temp, errno));
    }
    if (fd < 0)
        return fail(describe("cannot create", temp, EEXIST));

    auto abandon = [&](const std::string& what, int err) -> Result<void> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return fail(describe(what, temp, err));
    };
    // The umask may have taken bits away; the caller asked for exactly this mode.
    if (::fchmod(fd, bits) != 0)
        return abandon("cannot set the mode of", errno);
    if (!writeAll(fd, content))
        return abandon("cannot write", errno);
    // Flushed before the rename, or a crash could leave the target's name on a file whose data had
    // not reached the disk.
    if (::fsync(fd) != 0)
        return abandon("cannot flush", errno);
    int closed = ::close(fd);
    // Marks the descriptor as gone, so abandon does not close a number another thread may have
    // been given since.
    fd = -1;
    if (closed != 0)
        return abandon("cannot close", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(describe("cannot replace", path, err));
    }
    // Make the rename itself durable.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

std::size_t removeInterruptedWrites(const fs::path& path) {
    if (path.empty() || !path.has_filename())
        return 0;
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string prefix = temporaryPrefix(path);
    std::size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For deviceid the prefix .deviceid.tmp- has 14 characters, so a match has 22. Testing the
        // length first spares compare the names that cannot match.
        if (name.size() != prefix.size() + kSuffixLength ||
            name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

namespace {

Result<std::string> readOpened(const fs::path& path, std::size_t limit, bool makePrivate) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer; it is refused
    // below before anything is read from it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(errno == ELOOP ? path.string() + " is a symbolic link, not followed"
                                   : describe("cannot open", path, errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(describe("cannot examine", path, errno));
    if (!S_ISREG(st.st_mode))
        return fail(path.string() + " is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return fail(path.string() + " is larger than " + std::to_string(limit) + " bytes");
    if (makePrivate) {
        if (st.st_uid != ::geteuid())
            return fail(path.string() + " belongs to another user");
        // Mode 0644 has bits outside 0600 and becomes 0600; 0400 has none and stays as it is,
        // since the mask adds no permission.
        if ((st.st_mode & 07777) & ~mode_t(0600)) {
            if (::fchmod(fd, st.st_mode & 0600) != 0)
                return fail(describe("cannot make private", path, errno));
        }
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        // One byte past the limit tells a file that grew since fstat from one that did not.
        const std::size_t want = std::min(sizeof buffer, limit + 1 - content.size());
        // With limit 64 the first turn asks for 65 bytes; after a 33-byte file the next asks for
        // 32, and the 0 that read returns at the end of the file ends the loop.
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(describe("cannot read", path, errno));
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > limit)
            return fail(path.string() + " is larger than " + std::to_string(limit) + " bytes");
    }
    return content;
}

} // namespace

Result<std::string> readAll(const fs::path& path, std::size_t limit) {
    return readOpened(path, limit, false);
}

Result<std::string> readPrivate(const fs::path& path, std::size_t limit) {
    return readOpened(path, limit, true);
}

} // namespace Files
