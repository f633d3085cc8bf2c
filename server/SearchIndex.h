#pragma once

#include "Catalogue.h"
#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

/// Full-text search over the catalogue's tones and pictures: their titles, descriptions and the
/// names of the categories that list them. Case and accents do not matter ("zoe" finds "Zoë"),
/// every word of the query matches as a prefix (results as the user types), and an item whose
/// title is the query exactly comes first, then items whose title matches, then the rest, each
/// group in catalogue order.
///
/// The index is built once from the catalogue, which never changes while serving, and then only
/// read: the sorted words of every item, each with the items it is a word of (in any text, and
/// in the title), so that searches on any number of threads run side by side without a lock.
/// It knows nothing of the subscriber store. Thread-safe.
class SearchIndex {
  public:
    struct Hit {
        enum class Kind { Tone, Picture };
        Kind kind;
        int id;
        bool operator==(const Hit&) const = default;
    };
    using Hits = std::vector<Hit>;

    /// What the results kept of earlier searches may hold: about six searches that find every
    /// item of a catalogue of a million.
    static constexpr std::size_t kDefaultCacheBytes = 64u << 20;

    /// An error saying why when the catalogue holds more items than it can index.
    static Result<std::unique_ptr<SearchIndex>> build(const Catalogue& catalogue,
                                                      std::size_t cacheBytes = kDefaultCacheBytes);
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    /// Every matching item, best first; empty for a query without a letter or digit. The query
    /// is only ever data: quotes, operators and any other punctuation separate words.
    std::shared_ptr<const Hits> search(std::string_view query);
    /// The same, always from the index itself, past the results kept of earlier searches: what
    /// the first search for a text costs.
    std::shared_ptr<const Hits> lookUp(std::string_view query) const { return run(fold(query)); }

    std::size_t size() const { return items_.size(); }
    /// The bytes the results kept of earlier searches take now; never more than the bound given
    /// to build.
    std::size_t cachedBytes() const;

    /// The text folded for comparison: accents removed, case folded, every run of characters
    /// that are neither letters nor digits one space, no space at either end.
    static std::string fold(std::string_view text);

  private:
    SearchIndex() = default;
    static Result<std::unique_ptr<SearchIndex>> make(const Catalogue& catalogue,
                                                     std::size_t cacheBytes);
    std::shared_ptr<const Hits> run(const std::string& folded) const;
    /// The rows of the items one of whose words begins with word, in any text (titles false)
    /// or in the title, as bits by row.
    void rowsBeginning(std::string_view word, bool titles, std::vector<std::uint64_t>& bits) const;
    std::string_view term(std::size_t i) const {
        return std::string_view(termText_).substr(termStart_[i], termStart_[i + 1] - termStart_[i]);
    }
    std::string_view title(std::size_t row) const {
        return std::string_view(titleText_)
            .substr(titleStart_[row], titleStart_[row + 1] - titleStart_[row]);
    }

    /// By row (catalogue order): the item and its folded title.
    std::vector<Hit> items_;
    std::string titleText_;
    std::vector<std::uint32_t> titleStart_;
    /// The rows ordered by folded title, then row: where a title equals the query.
    std::vector<std::uint32_t> byTitle_;
    /// Every word of any item, sorted, and by word the rows it is a word of, ascending: in any
    /// of the item's texts (any), and in its title (inTitle). Each list is the first row and
    /// then the steps between rows, seven bits a byte (a step of one is one byte): a quarter
    /// of the rows written out.
    std::string termText_;
    std::vector<std::uint32_t> termStart_;
    std::vector<std::uint32_t> anyStart_, inTitleStart_;
    std::vector<std::uint8_t> any_, inTitle_;

    // Typing asks for the same few queries again and again (each pause, then every page of
    // the results): their results are kept, up to a bound in bytes, the oldest dropped first.
    static constexpr std::size_t kMaxCachedQueries = 512;
    std::size_t maxCacheBytes_ = kDefaultCacheBytes;
    mutable std::shared_mutex cacheMutex_;
    std::map<std::string, std::shared_ptr<const Hits>, std::less<>> cache_;
    std::deque<std::string> cacheOrder_;
    std::size_t cacheBytes_ = 0;
};
