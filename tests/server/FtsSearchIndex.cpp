#include "FtsSearchIndex.h"

#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace {

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFree>;

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
}

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

// The query as an FTS5 expression: every word a quoted string with a prefix star, so that the
// user's text is only ever matched, never read as the syntax (quotes, AND, NEAR, columns).
// The folded text holds letters, digits and single spaces only; quotes are doubled all the
// same, should that ever change.
std::string expressionOf(const std::vector<std::string>& words) {
    std::string expression;
    for (const std::string& word : words) {
        if (!expression.empty())
            expression += ' ';
        expression += '"';
        for (const char c : word) {
            if (c == '"')
                expression += '"';
            expression += c;
        }
        expression += "\"*";
    }
    return expression;
}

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

std::string FtsSearchIndex::fold(std::string_view text) {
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

std::unique_ptr<FtsSearchIndex> FtsSearchIndex::build(const Catalogue& catalogue,
                                                      std::string& error) {
    std::unique_ptr<FtsSearchIndex> index(new FtsSearchIndex);
    try {
        if (sqlite3_open_v2(":memory:", &index->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error(index->db_ ? sqlite3_errmsg(index->db_) : "out of memory");
        // Prefix indexes for the short prefixes a user has typed so far: without them a one-
        // or two-letter word merges the lists of every indexed word it begins.
        exec(index->db_, "CREATE VIRTUAL TABLE items USING fts5(title, description, categories, "
                         "tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3')");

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

        exec(index->db_, "BEGIN");
        sqlite3_stmt* insert =
            prepare(index->db_, "INSERT INTO items(rowid, title, description, categories) "
                                "VALUES (?, ?, ?, ?)");
        auto add = [&](Hit hit, const std::string& title, const std::string& description,
                       const std::string& categories) {
            // The texts go in folded: the tokenizer's own removal of diacritics knows the Latin
            // script only, and a Greek or Cyrillic accent must not matter either.
            index->items_.push_back(hit);
            index->foldedTitles_.push_back(fold(title));
            index->titleWords_.push_back(words(index->foldedTitles_.back()));
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(index->items_.size()));
            bindText(insert, 2, index->foldedTitles_.back());
            bindText(insert, 3, fold(description));
            bindText(insert, 4, fold(categories));
            const int rc = sqlite3_step(insert);
            sqlite3_reset(insert);
            if (rc != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(index->db_));
        };
        try {
            for (const auto& [id, tone] : catalogue.tones())
                add({Hit::Kind::Tone, id}, tone.title, tone.description, toneCategories[id]);
            for (const auto& [id, picture] : catalogue.pictures())
                add({Hit::Kind::Picture, id}, picture.name, picture.description,
                    pictureCategories[id]);
        } catch (...) {
            sqlite3_finalize(insert);
            throw;
        }
        sqlite3_finalize(insert);
        exec(index->db_, "COMMIT");
        // Merged into one segment: every query then reads one b-tree.
        exec(index->db_, "INSERT INTO items(items) VALUES ('optimize')");
        index->match_ = prepare(index->db_, "SELECT rowid FROM items WHERE items MATCH ?");
        index->size_ = index->items_.size();
    } catch (const std::exception& e) {
        error = std::string("search index: ") + e.what();
        return nullptr;
    }
    return index;
}

FtsSearchIndex::~FtsSearchIndex() {
    sqlite3_finalize(match_);
    sqlite3_close(db_);
}

std::shared_ptr<const FtsSearchIndex::Hits> FtsSearchIndex::search(std::string_view query) {
    const std::string folded = fold(query);
    {
        std::shared_lock lock(cacheMutex_);
        if (auto it = cache_.find(folded); it != cache_.end())
            return it->second;
    }
    auto hits = run(folded);
    std::unique_lock lock(cacheMutex_);
    if (cache_.size() >= kMaxCachedQueries)
        cache_.clear();
    cache_.emplace(folded, hits);
    return hits;
}

std::vector<std::int64_t> FtsSearchIndex::matching(sqlite3_stmt* statement,
                                                   const std::string& expression) {
    std::vector<std::int64_t> rows;
    bindText(statement, 1, expression);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        rows.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("search: ") + sqlite3_errmsg(db_));
    // FTS5 yields rows in rowid order; the ranking below relies on it.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    return rows;
}

std::shared_ptr<const FtsSearchIndex::Hits> FtsSearchIndex::run(const std::string& folded) {
    auto hits = std::make_shared<Hits>();
    if (folded.empty())
        return hits;
    const std::vector<std::string> queryWords = conditions(words(folded));
    const std::string expression = expressionOf(queryWords);
    std::vector<std::int64_t> all;
    {
        std::lock_guard lock(dbMutex_);
        all = matching(match_, expression);
    }
    // Exact titles, then the other title matches (every word of the query begins a word of
    // the title), then matches elsewhere; catalogue order in each group.
    auto inTitle = [&](const std::vector<std::string>& titleWords) {
        return std::all_of(queryWords.begin(), queryWords.end(), [&](const std::string& q) {
            return std::any_of(titleWords.begin(), titleWords.end(), [&](const std::string& t) {
                return t.compare(0, q.size(), q) == 0;
            });
        });
    };
    std::vector<std::int64_t> exact, title, other;
    for (const std::int64_t row : all) {
        const auto i = static_cast<std::size_t>(row - 1);
        if (i >= items_.size())
            continue;
        if (foldedTitles_[i] == folded)
            exact.push_back(row);
        else if (inTitle(titleWords_[i]))
            title.push_back(row);
        else
            other.push_back(row);
    }
    hits->reserve(all.size());
    for (const auto* group : {&exact, &title, &other})
        for (const std::int64_t row : *group)
            hits->push_back(items_[static_cast<std::size_t>(row - 1)]);
    return hits;
}
