/*
 * Runs write, sync, close and rename in that order, carrying the first error in failure so that
 * later steps are skipped, except close(), which must release the descriptor either way.
 */
#include "DurableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

Result<void> writeWholeFile(const std::filesystem::path& temp, const std::filesystem::path& final,
                            std::string_view bytes) {
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail("cannot write " + temp.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    int failure = 0;
    // write() may take only part: if 4 of 10 bytes go, the next round starts at offset 4.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so ENOSPC stands in for it.
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(temp.c_str(), final.c_str()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temp.c_str());
        return fail("cannot write " + final.string() + ": " + std::strerror(failure));
    }
    return {};
}
