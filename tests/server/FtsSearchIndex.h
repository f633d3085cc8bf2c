#pragma once

#include "Catalogue.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

/// The catalogue search as an SQLite FTS5 table, with its own folding: the index the server
/// searched with before its own, kept to check that one against. The same rules: case and
/// accents do not matter, every word of the query matches as a prefix of a word of the title,
/// description or category names, exact titles first, then titles, then the rest, each group in
/// catalogue order.
class FtsSearchIndex {
  public:
    struct Hit {
        enum class Kind { Tone, Picture };
        Kind kind;
        int id;
        bool operator==(const Hit&) const = default;
    };
    using Hits = std::vector<Hit>;

    /// Null, with the reason in error, when SQLite cannot build it (no FTS5).
    static std::unique_ptr<FtsSearchIndex> build(const Catalogue& catalogue, std::string& error);
    ~FtsSearchIndex();
    FtsSearchIndex(const FtsSearchIndex&) = delete;
    FtsSearchIndex& operator=(const FtsSearchIndex&) = delete;

    /// Every matching item, best first; empty for a query without a letter or digit. The query
    /// is only ever data: quotes, operators and column names of the FTS syntax match as text.
    std::shared_ptr<const Hits> search(std::string_view query);
    /// The same, always from the index itself, past the results kept of earlier searches: what
    /// the first search for a text costs.
    std::shared_ptr<const Hits> lookUp(std::string_view query) { return run(fold(query)); }

    std::size_t size() const { return size_; }

    /// The text folded for comparison: accents removed, case folded, every run of characters
    /// that are neither letters nor digits one space, no space at either end.
    static std::string fold(std::string_view text);

  private:
    FtsSearchIndex() = default;
    std::shared_ptr<const Hits> run(const std::string& folded);
    std::vector<std::int64_t> matching(sqlite3_stmt* statement, const std::string& expression);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* match_ = nullptr;
    std::mutex dbMutex_;
    std::size_t size_ = 0;
    /// By rowid - 1: the item, its folded title and that title's words.
    std::vector<Hit> items_;
    std::vector<std::string> foldedTitles_;
    std::vector<std::vector<std::string>> titleWords_;

    // Typing asks for the same few queries again and again (each pause, then every page of
    // the results): their results are kept, up to a bound.
    static constexpr std::size_t kMaxCachedQueries = 512;
    std::shared_mutex cacheMutex_;
    std::map<std::string, std::shared_ptr<const Hits>, std::less<>> cache_;
};
