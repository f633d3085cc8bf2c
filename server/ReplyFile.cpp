/*
 * Appends replies to an anonymous file and notes each one's offset and length under its key. One
 * mutex covers the index and the end of the file, and keep holds it through the write, so two
 * replies never share a place. Each span owns a share of the file.
 */
#include "ReplyFile.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

Result<std::shared_ptr<ReplyFile>> ReplyFile::make(std::size_t maxBytes) {
    const int fd = ::memfd_create("quilloras-replies", MFD_CLOEXEC);
    if (fd < 0)
        return fail(std::string("no in-memory file for replies: ") + std::strerror(errno));
    return std::shared_ptr<ReplyFile>(new ReplyFile(fd, maxBytes));
}

ReplyFile::~ReplyFile() {
    ::close(fd_);
}

std::optional<ReplyFile::Span> ReplyFile::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end())
        return std::nullopt;
    return Span{shared_from_this(), it->second.first, it->second.second};
}

std::optional<ReplyFile::Span> ReplyFile::keep(const std::string& key, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end())
        return Span{shared_from_this(), it->second.first, it->second.second};
    // Subtracting rather than adding avoids overflow: with 90 of 100 bytes used, 10 more fit and
    // 11 do not.
    if (bytes.size() > maxBytes_ - std::min(end_, maxBytes_))
        return std::nullopt;
    // Written past every span handed out; a write cut short leaves bytes no span names.
    const off_t at = static_cast<off_t>(end_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The bytes written still count against the bound; the key is not indexed, so a later
            // keep may try it again.
            end_ += done;
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    end_ += bytes.size();
    // Indexed only once the whole reply is written, so find never returns a span of half a reply.
    index_.emplace(key, std::make_pair(at, bytes.size()));
    return Span{shared_from_this(), at, bytes.size()};
}

std::size_t ReplyFile::bytes() const {
    std::lock_guard lock(mutex_);
    return end_;
}
