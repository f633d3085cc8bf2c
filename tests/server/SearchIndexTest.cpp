/*
 * Searches two kinds of catalogue and checks the ids that come back, their order and the bytes of
 * results kept. The first tests share one index over a small hand-written catalogue, where a table
 * of queries fixes ranking, folding and the treatment of punctuation. The later ones build a
 * SearchIndex and an FtsSearchIndex from the same larger catalogue and require equal hits in equal
 * order for texts cut from its titles. The last two give the index a small byte bound, to exercise
 * its kept results under threads and under eviction.
 */
#include "SearchIndex.h"

#include "FtsSearchIndex.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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

// The directory and the index are static, so they are made once for the suite and shared by its
// tests, which only search. They are plain pointers freed in TearDownTestSuite, not objects
// destroyed at program exit.
class SearchIndexTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // mkdtemp overwrites the six X characters in place, so it needs this writable string;
        // afterwards tmpl holds the real path.
        std::string tmpl = (fs::temp_directory_path() / "quilloras-search-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = new fs::path(tmpl);
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before the catalogue is loaded from it.
        std::ofstream(*dir_ / "catalogue.json", std::ios::binary) << kCatalogue;
        std::string error;
        auto loaded = Catalogue::load(*dir_, false);
        ASSERT_TRUE(loaded) << loaded.error();
        auto catalogue = *loaded;
        auto built = SearchIndex::build(*catalogue);
        ASSERT_TRUE(built) << built.error();
        // Ownership leaves the smart pointer here; from now on TearDownTestSuite has to delete the
        // index. The fixture keeps no catalogue beside it.
        index_ = std::move(built).value().release();
    }
    static void TearDownTestSuite() {
        delete index_;
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
    }

    /// The ids found, best first.
    static std::vector<int> ids(const std::string& query) {
        // The kind of a hit is dropped, which is unambiguous only while tones (1 to 8) and
        // pictures (20, 21) have separate ids in kCatalogue.
        std::vector<int> out;
        for (const SearchIndex::Hit& hit : *index_->search(query))
            out.push_back(hit.id);
        return out;
    }

    static inline fs::path* dir_ = nullptr;
    static inline SearchIndex* index_ = nullptr;
};

} // namespace

// The order of the ids is part of each expectation. For "morning", tone 3 leads because its whole
// title is the query, 1 and 20 hold the word in their titles, and 2 only in its description. "mor"
// is no whole title, so 1, 3 and 20 come in id order, then 2, then 4, reached through "more" in
// its category. Repeating "morning" also costs tone 3 its lead, since the query no longer equals
// the title. "lullabies" gives 2 before 4 although the category lists 4 first.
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

// Punctuation only separates words, and each remaining word must still match. So "evening OR zoe"
// finds nothing, as no item has a word starting with "or", while "evening AND" finds tone 2
// through "Lullabies and more". A query left without words finds nothing rather than everything.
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

// Runs of other characters become one space, and those at the ends vanish: the apostrophe splits
// "Zoë's" into "zoe s". A combining mark is dropped without splitting its word. Hangul needs its
// own case because canonical decomposition, a usual way to strip accents, would break its
// syllables into jamo.
TEST_F(SearchIndexTest, FoldsToLowerCaseLettersAndDigitsWithoutAccents) {
    EXPECT_EQ(SearchIndex::fold("  Zoë's  LULLABY! "), "zoe s lullaby");
    EXPECT_EQ(SearchIndex::fold("Zoe\xcc\x88"), "zoe") << "a combining diaeresis";
    EXPECT_EQ(SearchIndex::fold("한국어 Ünï 42"), "한국어 uni 42") << "Hangul stays whole";
    EXPECT_EQ(SearchIndex::fold(""), "");
}

namespace {

using Ids = std::vector<std::pair<SearchIndex::Hit::Kind, int>>;

// The kind stays beside the id, so a tone and a picture with the same number do not compare equal.
Ids idsOf(const SearchIndex::Hits& hits) {
    Ids out;
    for (const SearchIndex::Hit& hit : hits)
        out.emplace_back(hit.kind, hit.id);
    return out;
}

// Translates the other index's kinds into SearchIndex's, so that both lists have one type and can
// be compared directly, order included.
Ids idsOf(const FtsSearchIndex::Hits& hits) {
    Ids out;
    for (const FtsSearchIndex::Hit& hit : hits)
        out.emplace_back(hit.kind == FtsSearchIndex::Hit::Kind::Tone
                             ? SearchIndex::Hit::Kind::Tone
                             : SearchIndex::Hit::Kind::Picture,
                         hit.id);
    return out;
}

/// Texts users type into a catalogue: every word of the first titles whole and cut short,
/// titles whole, pairs of words, digits, punctuation and the same texts in capitals.
std::vector<std::string> typedTexts(const Catalogue& catalogue, std::size_t titles) {
    // These go to whichever catalogue is under test, so some may find nothing there; the two
    // indexes must agree on that as well.
    std::vector<std::string> texts = {"scale",
                                      "scale tone 1",
                                      "morning",
                                      "zoe",
                                      "s t s t s t",
                                      "tones",
                                      "picture 12",
                                      "1",
                                      "10",
                                      "100",
                                      "2 scale",
                                      "Zoë's Lullaby",
                                      "ΚΑΛΗΜΕΡΑ",
                                      "x",
                                      "generated tone 99",
                                      "\"morning",
                                      "(evening",
                                      "nothing like it"};
    std::vector<std::string> seen;
    // For a title "Scale bell 12" this adds the title, then "s", "sc", "sca", "scale", then "b",
    // "be", "bel", "bell" and "scale be", then "1", "12" and "bell 12".
    auto fromTitle = [&](const std::string& title) {
        texts.push_back(title);
        const std::string folded = SearchIndex::fold(title);
        std::size_t start = 0;
        std::string previous;
        while (start < folded.size()) {
            // At the last word find returns npos, which min turns into the end of the text; start
            // then moves past the end and the loop stops.
            std::size_t end = std::min(folded.find(' ', start), folded.size());
            const std::string word = folded.substr(start, end - start);
            // The cut counts bytes, not characters, so a prefix of a Greek or Japanese word can
            // end inside a character. Such broken text is compared between the indexes too.
            for (std::size_t n = 1; n <= 3 && n < word.size(); ++n)
                texts.push_back(word.substr(0, n));
            texts.push_back(word);
            if (!previous.empty())
                texts.push_back(previous + " " + word.substr(0, 2));
            previous = word;
            start = end + 1;
        }
    };
    std::size_t n = 0;
    // Besides the first titles, each id divisible by 997 is taken, which spreads the sample over a
    // large catalogue without searching for every title.
    for (const auto& [id, tone] : catalogue.tones())
        if (n++ < titles || id % 997 == 0)
            fromTitle(tone.title);
    // Starts the count again, so that pictures get their own share of first titles.
    n = 0;
    for (const auto& [id, picture] : catalogue.pictures())
        if (n++ < titles || id % 997 == 0)
            fromTitle(picture.name);
    // The size is fixed before the loop appends to the same vector; otherwise the loop would run
    // on into the capitals it has just added.
    const std::size_t typed = texts.size();
    for (std::size_t i = 0; i < typed; i += 7) {
        std::string upper = texts[i];
        // toupper is undefined for negative values other than EOF, hence the unsigned char. In the
        // default C locale only ASCII letters change, so the bytes of other letters stay intact.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        texts.push_back(upper);
    }
    // unique removes only neighbouring duplicates, so the sort must come first. Titles share many
    // words, and each text need be searched only once.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// Treats the FTS index as the reference: same size, same folding of each text, same hits in the
// same order. A fatal assertion leaves only this function, so a caller still gets to remove its
// directory.
void expectSameAsFts(const Catalogue& catalogue, std::size_t titles) {
    std::string error;
    auto built = SearchIndex::build(catalogue);
    ASSERT_TRUE(built) << built.error();
    auto index = std::move(built).value();
    auto oracle = FtsSearchIndex::build(catalogue, error);
    ASSERT_TRUE(oracle) << error;
    ASSERT_EQ(index->size(), oracle->size());
    const auto texts = typedTexts(catalogue, titles);
    std::size_t found = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SearchIndex::fold(text), FtsSearchIndex::fold(text));
        const Ids ids = idsOf(*index->lookUp(text));
        ASSERT_EQ(ids, idsOf(*oracle->lookUp(text)));
        found += ids.size();
    }
    // Two indexes that found nothing would agree on everything; this requires more than one hit
    // per text on average.
    EXPECT_GT(found, texts.size()) << "the texts find something";
}

/// A catalogue of generated categories, count items each, in a fresh directory.
fs::path generatedCatalogue(int categories, int count) {
    // The caller has to remove the returned directory. The check below is EXPECT because ASSERT
    // returns without a value and cannot be used in a function that returns one.
    std::string tmpl = (fs::temp_directory_path() / "quilloras-search-test-XXXXXX").string();
    EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
    nlohmann::json cats = nlohmann::json::array(), root = nlohmann::json::array();
    const char* const words[] = {"bell", "bells", "drum", "harp", "horn", "be", "sky", "sea"};
    for (int i = 0; i < categories; ++i) {
        // Every fourth category holds pictures, so eight categories give six of tones and two of
        // pictures.
        const bool pictures = i % 4 == 3;
        const std::string word = words[i % 8];
        // The id ranges adjoin without overlapping: with count 6000 the first category has 1000000
        // to 1005999 and the second starts at 1006000. An overlap would make the item totals
        // checked by the tests wrong.
        cats.push_back({{"id", 100 + i},
                        {"title", word + (pictures ? " pictures " : " tones ") + std::to_string(i)},
                        {"layout", pictures ? "pictures" : "tones"},
                        {"generate",
                         {{"firstId", 1000000 + i * count},
                          {"count", count},
                          {"name", "Scale " + word + " %d"}}}});
        root.push_back({{"type", "category"}, {"text", word}, {"category", 100 + i}});
    }
    std::ofstream(fs::path(tmpl) / "catalogue.json", std::ios::binary)
        << nlohmann::json{{"categories", cats}, {"root", root}}.dump();
    return tmpl;
}

} // namespace

TEST(SearchIndexAgainstFts, TheDemoCatalogueFindsWhatTheFtsIndexFound) {
    std::string error;
    auto loaded = Catalogue::load(QUILLORAS_DEMO_CATALOGUE_DIR, true);
    ASSERT_TRUE(loaded) << loaded.error();
    auto catalogue = *loaded;
    expectSameAsFts(*catalogue, 40);
}

TEST(SearchIndexAgainstFts, AGeneratedCatalogueFindsWhatTheFtsIndexFound) {
    const fs::path dir = generatedCatalogue(8, 6000);
    std::string error;
    auto loaded = Catalogue::load(dir, false);
    ASSERT_TRUE(loaded) << loaded.error();
    auto catalogue = *loaded;
    // Eight categories of 6000 items; a smaller sum would mean that generated items were lost or
    // shared an id.
    EXPECT_EQ(catalogue->tones().size() + catalogue->pictures().size(), 48000u);
    expectSameAsFts(*catalogue, 20);
    fs::remove_all(dir);
}

TEST(SearchIndexAgainstFts, SearchesSideBySideAnswerAsOneAfterAnother) {
    const fs::path dir = generatedCatalogue(4, 3000);
    std::string error;
    auto loaded = Catalogue::load(dir, false);
    ASSERT_TRUE(loaded) << loaded.error();
    auto catalogue = *loaded;
    // A small cache, so that threads add and drop entries while others read.
    auto built = SearchIndex::build(*catalogue, 256 << 10);
    ASSERT_TRUE(built) << built.error();
    auto index = std::move(built).value();
    const auto texts = typedTexts(*catalogue, 10);
    // The expected answers are gathered through lookUp on one thread, before the other threads
    // start calling search.
    std::vector<Ids> serial;
    for (const std::string& text : texts)
        serial.push_back(idsOf(*index->lookUp(text)));
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock. A vector of bool
    // would not allow this, since its elements share bytes.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    // Threads start 13 texts apart and step by seven, so at any moment they tend
                    // to ask for different texts, yet come across each other's again later.
                    const std::size_t at =
                        (i * 7 + static_cast<std::size_t>(t) * 13) % texts.size();
                    if (idsOf(*index->search(texts[at])) != serial[at])
                        ++wrong[static_cast<std::size_t>(t)];
                }
        });
    // The counters may be read only after every thread has been joined.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
    EXPECT_LE(index->cachedBytes(), std::size_t{256} << 10);
    fs::remove_all(dir);
}

TEST(SearchIndexAgainstFts, TheKeptResultsStayWithinTheirBytes) {
    const fs::path dir = generatedCatalogue(4, 5000);
    std::string error;
    auto loaded = Catalogue::load(dir, false);
    ASSERT_TRUE(loaded) << loaded.error();
    auto catalogue = *loaded;
    const std::size_t bound = 1 << 20; // about six searches that find every item
    auto built = SearchIndex::build(*catalogue, bound);
    ASSERT_TRUE(built) << built.error();
    auto index = std::move(built).value();
    // Broad texts, each new: the first finds all 20,000 items (160 KB of results), the
    // others a few thousand each.
    std::size_t kept = 0;
    // The empty second word leaves the prefix alone, which finds all items. Five such results of
    // about 160 KB make some 800 KB, enough to pass the half of the bound expected below even
    // before the narrower ones are added.
    for (const char* prefix : {"s", "sc", "sca", "scal", "scale"})
        for (const char* second :
             {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "b", "h", "d"}) {
            index->search(std::string(prefix) + " " + second);
            EXPECT_LE(index->cachedBytes(), bound) << prefix << " " << second;
            // The highest value is remembered, because dropping old results can leave the last
            // reading lower.
            kept = std::max(kept, index->cachedBytes());
        }
    EXPECT_GT(kept, bound / 2) << "the cache fills up to its bound";
    // The newest are still kept: asked again, the same results come back without a search.
    auto first = index->search("scale s");
    // Equal addresses prove that the kept object itself came back. first holds it alive, so a new
    // result could not happen to reuse its address.
    EXPECT_EQ(index->search("scale s").get(), first.get());
    EXPECT_GT(index->cachedBytes(), 0u);
    // Results larger than the whole bound are never kept.
    auto builtTiny = SearchIndex::build(*catalogue, 1000);
    ASSERT_TRUE(builtTiny) << builtTiny.error();
    auto tiny = std::move(builtTiny).value();
    // These 20,000 hits take about 160 KB against a bound of 1000 bytes. broad stays alive through
    // the next search, so a different address there shows a second result was really made.
    auto broad = tiny->search("scale");
    EXPECT_EQ(broad->size(), 20000u);
    EXPECT_NE(tiny->search("scale").get(), broad.get());
    EXPECT_EQ(tiny->cachedBytes(), 0u);
    fs::remove_all(dir);
}
