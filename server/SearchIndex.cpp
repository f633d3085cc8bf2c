#include "SearchIndex.h"

#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace {

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFree>;

/// The words of a folded text.
std::vector<std::string> words(const std::string& folded) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < folded.size()) {
        std::size_t end = folded.find(' ', start);
        if (end == std::string::npos)
            end = folded.size();
        out.push_back(folded.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

/// The words that each add a condition: every word must begin a word of the item, so a word
/// given twice, or one that begins another of the query's words, asks nothing more; yet each
/// costs the index a pass over all the items it begins a word of.
std::vector<std::string> conditions(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        bool implied = false;
        for (std::size_t j = 0; j < words.size() && !implied; ++j) {
            if (i == j || words[j].size() < words[i].size() ||
                words[j].compare(0, words[i].size(), words[i]) != 0)
                continue;
            // Of two equal words the first stays.
            implied = words[j].size() > words[i].size() || j < i;
        }
        if (!implied)
            out.push_back(words[i]);
    }
    return out;
}

} // namespace

std::string SearchIndex::fold(std::string_view text) {
    // Most texts are plain ASCII, where folding is only lower case and separators: the same
    // result as below (which stops at a NUL too) for a fraction of its cost.
    if (std::all_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u != 0 && u < 0x80;
        })) {
        std::string folded;
        folded.reserve(text.size());
        bool space = false;
        for (const char c : text) {
            const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
            if (lower || upper || (c >= '0' && c <= '9')) {
                if (space && !folded.empty())
                    folded += ' ';
                space = false;
                folded += upper ? static_cast<char>(c - 'A' + 'a') : c;
            } else {
                space = true;
            }
        }
        return folded;
    }
    GString_ valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    // Accents go with their combining marks; composing again afterwards keeps syllables such as
    // Hangul whole, as the index's tokenizer sees them.
    GString_ decomposed(g_utf8_normalize(valid.get(), -1, G_NORMALIZE_NFD));
    if (!decomposed)
        return {};
    std::string bare;
    for (const gchar* p = decomposed.get(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (!g_unichar_ismark(c))
            bare.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    GString_ composed(g_utf8_normalize(bare.c_str(), -1, G_NORMALIZE_NFC));
    // Simple lower case, as the tokenizer folds (a case folding would turn "ß" into "ss").
    GString_ lower(g_utf8_strdown(composed ? composed.get() : "", -1));
    std::string folded;
    bool space = false;
    for (const gchar* p = lower.get(); *p; p = g_utf8_next_char(p)) {
        if (g_unichar_isalnum(g_utf8_get_char(p))) {
            if (space && !folded.empty())
                folded += ' ';
            space = false;
            folded.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
        } else {
            space = true;
        }
    }
    return folded;
}

namespace {

using Bits = std::vector<std::uint64_t>;

void setBit(Bits& bits, std::uint32_t row) {
    bits[row >> 6] |= std::uint64_t{1} << (row & 63);
}

/// Appends the rows whose bits are set, ascending.
template <class F> void forEachBit(const Bits& bits, F&& f) {
    for (std::size_t w = 0; w < bits.size(); ++w)
        for (std::uint64_t word = bits[w]; word; word &= word - 1)
            f(static_cast<std::uint32_t>(w * 64 +
                                         static_cast<std::size_t>(std::countr_zero(word))));
}

/// Postings by word from the words of each row: counts, then each row in turn, so that every
/// list comes out ascending; then each list written as its first row and the steps after it.
void invert(const std::vector<std::uint32_t>& rowStart, const std::vector<std::uint32_t>& words,
            const std::vector<std::uint32_t>& rank, std::vector<std::uint32_t>& start,
            std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint32_t> first(rank.size() + 1, 0);
    for (const std::uint32_t w : words)
        ++first[rank[w] + 1];
    for (std::size_t i = 1; i < first.size(); ++i)
        first[i] += first[i - 1];
    std::vector<std::uint32_t> rows(words.size());
    {
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::size_t row = 0; row + 1 < rowStart.size(); ++row)
            for (std::uint32_t i = rowStart[row]; i < rowStart[row + 1]; ++i)
                rows[next[rank[words[i]]]++] = static_cast<std::uint32_t>(row);
    }
    start.assign(rank.size() + 1, 0);
    bytes.clear();
    bytes.reserve(rows.size() + rows.size() / 4);
    for (std::size_t t = 0; t + 1 < first.size(); ++t) {
        start[t] = static_cast<std::uint32_t>(bytes.size());
        std::uint32_t previous = 0;
        for (std::uint32_t i = first[t]; i < first[t + 1]; ++i) {
            std::uint32_t step = rows[i] - previous;
            previous = rows[i];
            while (step >= 0x80) {
                bytes.push_back(static_cast<std::uint8_t>(step | 0x80));
                step >>= 7;
            }
            bytes.push_back(static_cast<std::uint8_t>(step));
        }
    }
    start.back() = static_cast<std::uint32_t>(bytes.size());
    bytes.shrink_to_fit();
}

} // namespace

Result<std::unique_ptr<SearchIndex>> SearchIndex::build(const Catalogue& catalogue,
                                                        std::size_t cacheBytes) {
    auto index = make(catalogue, cacheBytes);
#ifdef __GLIBC__
    // What the build took for a while lies in small blocks between those kept: given back, a
    // catalogue of a million items holds a hundred megabytes less for as long as it serves.
    malloc_trim(0);
#endif
    return index;
}

Result<std::unique_ptr<SearchIndex>> SearchIndex::make(const Catalogue& catalogue,
                                                       std::size_t cacheBytes) {
    std::unique_ptr<SearchIndex> index(new SearchIndex);
    index->maxCacheBytes_ = cacheBytes;
    const std::size_t count = catalogue.tones().size() + catalogue.pictures().size();
    // Rows, offsets and word ids are 32 bits wide.
    if (count >= std::numeric_limits<std::uint32_t>::max() / 64)
        return fail("search index: the catalogue holds too many items (" + std::to_string(count) +
                    ")");

    // The categories that list each item, by name.
    std::map<int, std::string> toneCategories, pictureCategories;
    for (const auto& [id, category] : catalogue.categories()) {
        auto& names =
            category.layout == Category::Layout::Pictures ? pictureCategories : toneCategories;
        if (category.layout == Category::Layout::Commands)
            continue;
        for (int item : category.items) {
            std::string& line = names[item];
            if (line.find(category.title) != std::string::npos)
                continue;
            if (!line.empty())
                line += ", ";
            line += category.title;
        }
    }

    // Every distinct word gets an id; each row lists the ids of its words once, in any text and
    // in its title.
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<std::string> terms;
    std::vector<std::uint32_t> anyWords, titleWords, anyRowStart{0}, titleRowStart{0};
    anyWords.reserve(count * 6);
    titleWords.reserve(count * 3);
    // Many items share a description or a list of categories: folded once each.
    std::unordered_map<std::string, std::vector<std::uint32_t>> foldedOnce;
    auto idsOf = [&](const std::string& folded) {
        std::vector<std::uint32_t> out;
        for (const std::string& word : words(folded)) {
            auto [it, added] = ids.try_emplace(word, static_cast<std::uint32_t>(terms.size()));
            if (added)
                terms.push_back(word);
            out.push_back(it->second);
        }
        return out;
    };
    auto sharedIdsOf = [&](const std::string& text) -> const std::vector<std::uint32_t>& {
        auto it = foldedOnce.find(text);
        if (it == foldedOnce.end())
            it = foldedOnce.emplace(text, idsOf(fold(text))).first;
        return it->second;
    };
    index->items_.reserve(count);
    index->titleStart_.reserve(count + 1);
    index->titleStart_.push_back(0);
    std::vector<std::uint32_t> rowWords;
    auto add = [&](Hit hit, const std::string& title, const std::string& description,
                   const std::string& categories) {
        index->items_.push_back(hit);
        const std::string folded = fold(title);
        index->titleText_ += folded;
        index->titleStart_.push_back(static_cast<std::uint32_t>(index->titleText_.size()));
        rowWords = idsOf(folded);
        std::sort(rowWords.begin(), rowWords.end());
        rowWords.erase(std::unique(rowWords.begin(), rowWords.end()), rowWords.end());
        titleWords.insert(titleWords.end(), rowWords.begin(), rowWords.end());
        titleRowStart.push_back(static_cast<std::uint32_t>(titleWords.size()));
        for (const std::string* text : {&description, &categories}) {
            const auto& more = sharedIdsOf(*text);
            rowWords.insert(rowWords.end(), more.begin(), more.end());
        }
        std::sort(rowWords.begin(), rowWords.end());
        rowWords.erase(std::unique(rowWords.begin(), rowWords.end()), rowWords.end());
        anyWords.insert(anyWords.end(), rowWords.begin(), rowWords.end());
        anyRowStart.push_back(static_cast<std::uint32_t>(anyWords.size()));
    };
    static const std::string none;
    for (const auto& [id, tone] : catalogue.tones()) {
        auto it = toneCategories.find(id);
        add({Hit::Kind::Tone, id}, tone.title, tone.description,
            it == toneCategories.end() ? none : it->second);
    }
    for (const auto& [id, picture] : catalogue.pictures()) {
        auto it = pictureCategories.find(id);
        add({Hit::Kind::Picture, id}, picture.name, picture.description,
            it == pictureCategories.end() ? none : it->second);
    }
    if (index->titleText_.size() >= std::numeric_limits<std::uint32_t>::max() ||
        anyWords.size() >= std::numeric_limits<std::uint32_t>::max())
        return fail("search index: the catalogue's texts are too long to index");
    foldedOnce.clear();
    ids.clear();

    // The words in order, and each id's place among them.
    std::vector<std::uint32_t> order(terms.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return terms[a] < terms[b]; });
    std::vector<std::uint32_t> rank(terms.size());
    index->termStart_.reserve(terms.size() + 1);
    index->termStart_.push_back(0);
    for (std::uint32_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = r;
        index->termText_ += terms[order[r]];
        index->termStart_.push_back(static_cast<std::uint32_t>(index->termText_.size()));
    }
    terms.clear();
    invert(anyRowStart, anyWords, rank, index->anyStart_, index->any_);
    invert(titleRowStart, titleWords, rank, index->inTitleStart_, index->inTitle_);

    index->byTitle_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        index->byTitle_[i] = i;
    const SearchIndex& built = *index;
    std::stable_sort(
        index->byTitle_.begin(), index->byTitle_.end(),
        [&](std::uint32_t a, std::uint32_t b) { return built.title(a) < built.title(b); });
    return index;
}

void SearchIndex::rowsBeginning(std::string_view word, bool titles, Bits& bits) const {
    const std::size_t terms = termStart_.size() - 1;
    // The words beginning with word are one run of the sorted words, from the first not less.
    std::size_t lo = 0, hi = terms;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (term(mid) < word)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::size_t end = lo;
    hi = terms;
    while (end < hi) {
        const std::size_t mid = end + (hi - end) / 2;
        if (term(mid).substr(0, word.size()) == word)
            end = mid + 1;
        else
            hi = mid;
    }
    const auto& start = titles ? inTitleStart_ : anyStart_;
    const auto& bytes = titles ? inTitle_ : any_;
    for (std::size_t t = lo; t < end; ++t) {
        // Each list begins from row 0 again.
        std::uint32_t row = 0;
        for (std::uint32_t i = start[t]; i < start[t + 1];) {
            std::uint32_t step = 0;
            for (int shift = 0;; shift += 7) {
                const std::uint8_t b = bytes[i++];
                step |= static_cast<std::uint32_t>(b & 0x7f) << shift;
                if (!(b & 0x80))
                    break;
            }
            row += step;
            setBit(bits, row);
        }
    }
}

std::shared_ptr<const SearchIndex::Hits> SearchIndex::search(std::string_view query) {
    const std::string folded = fold(query);
    {
        std::shared_lock lock(cacheMutex_);
        if (auto it = cache_.find(folded); it != cache_.end())
            return it->second;
    }
    auto hits = run(folded);
    const std::size_t bytes = hits->capacity() * sizeof(Hit) + folded.size() + sizeof(*hits) + 64;
    if (bytes > maxCacheBytes_)
        return hits;
    std::unique_lock lock(cacheMutex_);
    if (cache_.count(folded))
        return hits;
    // The oldest go first, until the new one fits.
    while (!cacheOrder_.empty() &&
           (cacheBytes_ + bytes > maxCacheBytes_ || cache_.size() >= kMaxCachedQueries)) {
        auto it = cache_.find(cacheOrder_.front());
        cacheBytes_ -=
            it->second->capacity() * sizeof(Hit) + it->first.size() + sizeof(*it->second) + 64;
        cache_.erase(it);
        cacheOrder_.pop_front();
    }
    cache_.emplace(folded, hits);
    cacheOrder_.push_back(folded);
    cacheBytes_ += bytes;
    return hits;
}

std::size_t SearchIndex::cachedBytes() const {
    std::shared_lock lock(cacheMutex_);
    return cacheBytes_;
}

std::shared_ptr<const SearchIndex::Hits> SearchIndex::run(const std::string& folded) const {
    auto hits = std::make_shared<Hits>();
    if (folded.empty() || items_.empty())
        return hits;
    const std::vector<std::string> queryWords = conditions(words(folded));
    // Every word of the query begins a word of the item: the rows of each word, intersected;
    // the same over titles alone gives the title matches.
    const std::size_t size = (items_.size() + 63) / 64;
    Bits all, inTitle, bits(size);
    for (const std::string& word : queryWords) {
        for (const bool titles : {false, true}) {
            std::fill(bits.begin(), bits.end(), 0);
            rowsBeginning(word, titles, bits);
            Bits& into = titles ? inTitle : all;
            if (into.empty()) {
                into = bits;
            } else {
                for (std::size_t w = 0; w < size; ++w)
                    into[w] &= bits[w];
            }
        }
    }
    // Exact titles, then the other title matches, then matches elsewhere; catalogue order in
    // each group. A title that is the query holds every word of it, so it is a title match.
    auto exact = std::equal_range(
        byTitle_.begin(), byTitle_.end(), std::string_view(folded),
        [this](const auto& a, const auto& b) {
            auto text = [this](const auto& x) -> std::string_view {
                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string_view>)
                    return x;
                else
                    return title(x);
            };
            return text(a) < text(b);
        });
    std::size_t found = 0;
    for (const std::uint64_t w : all)
        found += static_cast<std::size_t>(std::popcount(w));
    hits->reserve(found);
    for (auto it = exact.first; it != exact.second; ++it) {
        const std::uint32_t row = *it;
        const std::uint64_t bit = std::uint64_t{1} << (row & 63);
        if (inTitle[row >> 6] & bit) {
            hits->push_back(items_[row]);
            inTitle[row >> 6] &= ~bit;
            all[row >> 6] &= ~bit;
        }
    }
    forEachBit(inTitle, [&](std::uint32_t row) { hits->push_back(items_[row]); });
    for (std::size_t w = 0; w < size; ++w)
        all[w] &= ~inTitle[w];
    forEachBit(all, [&](std::uint32_t row) { hits->push_back(items_[row]); });
    return hits;
}
