/*
 * Exercises SearchIndex against a small catalogue written to a temporary directory, checking what
 * a query finds, in what order, and how text is folded. The suite loads the catalogue and builds
 * one index before the first test, and the tests then share it through static pointers, so a test
 * must leave it as it found it. Expected results are id lists whose order counts, because they pin
 * the ranking as well as the matches.
 */
#include "SearchIndex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Items chosen so that each rule of the ranking and of the folding has one that shows it.
const char* const kCatalogue = R"({
  "tones": [
    { "id": 1, "title": "Bells of Morning", "file": "t/1.wav", "melody": "C5/4",
      "description": "Wake up gently" },
    { "id": 2, "title": "Evening", "file": "t/2.wav", "melody": "C5/4",
      "description": "Quiet, for the morning after" },
    { "id": 3, "title": "Morning", "file": "t/3.wav", "melody": "C5/4" },
    { "id": 4, "title": "Zoë's Lullaby", "file": "t/4.wav", "melody": "C5/4" },
    { "id": 5, "title": "Καλημέρα", "file": "t/5.wav", "melody": "C5/4" },
    { "id": 6, "title": "東京の夜", "file": "t/6.wav", "melody": "C5/4" },
    { "id": 7, "title": "Звонок", "file": "t/7.wav", "melody": "C5/4", "description": "Старый телефон" },
    { "id": 8, "title": "Straße", "file": "t/8.wav", "melody": "C5/4" }
  ],
  "pictures": [
    { "id": 20, "name": "Morning Sky", "files": "p/20", "art": { "colours": ["#000000", "#ffffff"] } },
    { "id": 21, "name": "Crème Brûlée", "files": "p/21", "art": { "colours": ["#000000", "#ffffff"] } }
  ],
  "categories": [
    { "id": 10, "title": "Lullabies and more", "layout": "tones", "items": [4, 2] },
    { "id": 11, "title": "Everything", "layout": "tones", "items": [1, 2, 3, 4, 5, 6, 7, 8] },
    { "id": 20, "title": "Skies", "layout": "pictures", "items": [20, 21] }
  ],
  "root": [{ "type": "category", "text": "Everything", "category": 11 }]
})";

class SearchIndexTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-search-test-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters, so it needs a mutable,
        // terminated buffer, which data() of a std::string gives.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = new fs::path(tmpl);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before load reads it. Binary mode keeps the UTF-8 bytes as written.
        std::ofstream(*dir_ / "catalogue.json", std::ios::binary) << kCatalogue;
        std::string error;
        auto catalogue = Catalogue::load(*dir_, false, error);
        ASSERT_TRUE(catalogue) << error;
        // release hands the index to a raw static pointer, so TearDownTestSuite has to delete it.
        index_ = SearchIndex::build(*catalogue, error).release();
        ASSERT_TRUE(index_) << error;
    }
    static void TearDownTestSuite() {
        delete index_;
        std::error_code ec;
        // The error_code overload reports a failed cleanup through ec instead of throwing.
        fs::remove_all(*dir_, ec);
        delete dir_;
    }

    /// The ids found, best first.
    static std::vector<int> ids(const std::string& query) {
        std::vector<int> out;
        for (const SearchIndex::Hit& hit : *index_->search(query))
            out.push_back(hit.id);
        return out;
    }

    static inline fs::path* dir_ = nullptr;
    static inline SearchIndex* index_ = nullptr;
};

} // namespace

// For "morning", item 3 leads because its whole title is the query, 1 and 20 follow with the word
// in their titles, and 2 comes last with it in the description. Typed three times, the folded
// query no longer equals the title of 3, so 1 precedes 3 in catalogue order. "mor" also reaches 4,
// through "more" in a category name.
TEST_F(SearchIndexTest, FindsTitlesDescriptionsAndCategoriesWhateverTheCaseAndAccents) {
    struct Case {
        const char* what;
        const char* query;
        std::vector<int> found;
    } cases[] = {
        {"exact title first, then titles, then descriptions", "morning", {3, 1, 20, 2}},
        {"the same in capitals", "MORNING", {3, 1, 20, 2}},
        {"a prefix, as typed so far (\"more\" in a category name too)", "mor", {1, 3, 20, 2, 4}},
        {"every word must match, each as a prefix", "morn bel", {1}},
        {"words in any order", "sky morning", {20}},
        {"a description", "gently", {1}},
        {"a category name only: catalogue order", "lullabies", {2, 4}},
        {"a picture's category", "skies", {20, 21}},
        {"no accent typed for one there", "zoe", {4}},
        {"an accent typed for none there", "évening", {2}},
        {"accents on both", "brulee", {21}},
        {"the whole title with its punctuation", "Zoë's Lullaby", {4}},
        {"Greek without its tonos, in capitals", "ΚΑΛΗΜΕΡΑ", {5}},
        {"Cyrillic, in the description", "телеф", {7}},
        {"Japanese, a prefix of the run of characters", "東京", {6}},
        {"sharp s as written", "straße", {8}},
        {"nothing like it", "xylophone", {}},
        {"a word given twice asks nothing more", "morning Morning MORNING", {1, 3, 20, 2}},
        {"nor one that begins another word of the query", "m morn mo", {1, 3, 20, 2}},
        {"whichever comes first", "b bel morn mor bells", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ids(c.query), c.found) << c.query;
    }
}

// Punctuation folds away and the remaining words must all match as prefixes: "evening OR zoe" asks
// for three words in one item and finds none, while "-evening" asks for one. A query with no words
// left finds nothing rather than everything.
TEST_F(SearchIndexTest, TheQueryIsTextNeverSearchSyntax) {
    struct Case {
        const char* query;
        std::vector<int> found;
    } cases[] = {
        // Operators, quotes, columns and stars of the FTS syntax match as the words they hold.
        {"\"morning", {3, 1, 20, 2}},
        {"morning\"", {3, 1, 20, 2}},
        {"\"\"\"", {}},
        {"title:evening", {}}, // "title" is no word of any item
        {"{title}: evening", {}},
        {"evening OR zoe", {}},
        {"NOT evening", {}},
        {"evening AND", {2}}, // "and" is a word of its category's name
        {"-evening", {2}},
        {"^evening", {2}},
        {"even*", {2}},
        {"NEAR(evening morning)", {}},
        {"(evening", {2}},
        {"'; DROP TABLE items; --", {}},
        {"", {}},
        {"   ", {}},
        {"…!?", {}},
        {"\xff\xfe morning", {3, 1, 20, 2}}, // bytes that are not UTF-8 are no letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(ids(c.query), c.found);
    }
    EXPECT_EQ(ids("morning"), (std::vector<int>{3, 1, 20, 2})) << "the index is unharmed";
}

TEST_F(SearchIndexTest, FoldsToLowerCaseLettersAndDigitsWithoutAccents) {
    // The apostrophe separates words as a space does, runs of separators become one space, and
    // none stays at either end.
    EXPECT_EQ(SearchIndex::fold("  Zoë's  LULLABY! "), "zoe s lullaby");
    // The letter followed by a separate combining mark folds to the same text as the precomposed
    // letter above.
    EXPECT_EQ(SearchIndex::fold("Zoe\xcc\x88"), "zoe") << "a combining diaeresis";
    EXPECT_EQ(SearchIndex::fold("한국어 Ünï 42"), "한국어 uni 42") << "Hangul stays whole";
    EXPECT_EQ(SearchIndex::fold(""), "");
}
