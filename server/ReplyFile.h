#pragma once

#include "Result.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>

/// Whole replies kept in one anonymous in-memory file, so that a socket is handed their pages
/// with sendfile instead of a copy made for every request. Bytes are only ever appended, never
/// changed: the pages the kernel still holds for a reply under way stay as they were. Bounded
/// in bytes; beyond the bound nothing more is kept and the caller sends from memory as before.
/// Safe from any thread; the file is closed when its last span goes.
class ReplyFile : public std::enable_shared_from_this<ReplyFile> {
  public:
    /// Where one reply lies in the file, holding the file open.
    struct Span {
        std::shared_ptr<const ReplyFile> file;
        off_t offset = 0;
        std::size_t size = 0;
    };

    /// A new empty file that holds at most maxBytes; an Error when the system gives none.
    static Result<std::shared_ptr<ReplyFile>> make(std::size_t maxBytes);
    ~ReplyFile();
    ReplyFile(const ReplyFile&) = delete;
    ReplyFile& operator=(const ReplyFile&) = delete;

    /// The reply kept under the key, or nothing.
    std::optional<Span> find(const std::string& key) const;
    /// Keeps the bytes under the key (the first kept stays when two threads keep one key);
    /// nothing when they would go past the bound or cannot be written.
    std::optional<Span> keep(const std::string& key, std::string_view bytes);

    int fd() const { return fd_; }
    std::size_t bytes() const;

  private:
    ReplyFile(int fd, std::size_t maxBytes) : fd_(fd), maxBytes_(maxBytes) {}
    int fd_;
    std::size_t maxBytes_;
    mutable std::mutex mutex_;
    std::size_t end_ = 0; ///< where the next reply goes
    std::unordered_map<std::string, std::pair<off_t, std::size_t>> index_;
};
