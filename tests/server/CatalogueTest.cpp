/*
 * Checks how a catalogue is loaded from a directory holding catalogue.json and its media. Each
 * test writes its files into a temporary directory of its own, calls Catalogue::load on it, and
 * then either queries the catalogue it gets or looks for a phrase in the error. The second
 * argument of load decides whether missing media files count: the tests pass true when media
 * matter and false when only the JSON is under test. A later write of catalogue.json replaces the
 * earlier one, so one test can load several catalogues in turn.
 */
#include "Catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class CatalogueLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quilloras-catalogue-test-XXXXXX").string();
        // mkdtemp creates the directory and overwrites the six X's in place, so tmpl holds the
        // real path only after this call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        fs::remove_all(dir_, ec);
    }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir_ / name).parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before a following load reads them. Binary mode keeps them exactly as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    fs::path dir_;
};

// A small catalogue that loads; each case below breaks one thing in it.
const std::string kGood = R"({
  "tones": [{ "id": 1, "title": "One", "file": "t/one.wav", "melody": "C5/4 E5/4" }],
  "pictures": [{ "id": 2, "name": "Two", "files": "p/two", "art": { "colours": ["#000000", "#ffffff"] } }],
  "categories": [{ "id": 10, "title": "Tones", "layout": "tones", "items": [1] },
                 { "id": 20, "title": "Pictures", "layout": "pictures", "items": [2] }],
  "root": [{ "type": "category", "text": "Tones", "category": 10 },
           { "type": "category", "text": "Pictures", "category": 20 }]
})";

} // namespace

TEST_F(CatalogueLoad, ReadsAGoodCatalogueWithItsMedia) {
    write("catalogue.json", kGood);
    // The picture's "files" value is a stem: "p/two" stands for p/two-thumb.png and the two sized
    // images, while the tone names its one file in full.
    for (const char* file :
         {"t/one.wav", "p/two-thumb.png", "p/two-320x420.png", "p/two-320x480.png"})
        write(file, "bytes");
    auto loaded = Catalogue::load(dir_, true);
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(loaded) << loaded.error();
    auto catalogue = *loaded;
    EXPECT_EQ(catalogue->root().size(), 2u);
    ASSERT_TRUE(catalogue->tone(1));
    EXPECT_EQ(catalogue->toneBytes(*catalogue->tone(1)), "bytes");
    EXPECT_EQ(catalogue->category(20)->layout, Category::Layout::Pictures);
}

TEST_F(CatalogueLoad, RefusesWhatItCannotServeWithAReason) {
    // Each case replaces the first occurrence of from in kGood with to, and message is a part of
    // the error expected. An empty to means that from is the whole file, as in the first case,
    // where the file is just "{".
    struct Case {
        const char* what;
        std::string from, to;
        const char* message;
    } cases[] = {
        {"not JSON", "{", "", "parse error"},
        {"separator in a title", "\"One\"", "\"O|ne\"", "tones.1.title holds a character"},
        {"bad melody", "C5/4 E5/4", "C5/4 H5/4", "is not a note name"},
        {"unknown tone format", "t/one.wav", "t/one.ogg", "must end in .mp3, .wav or .mid"},
        {"unknown command", "\"type\": \"category\", \"text\": \"Tones\"",
         "\"type\": \"radio\", \"text\": \"Tones\"", "\"radio\" is not a command type"},
        {"missing category", "\"category\": 20 }", "\"category\": 21 }",
         "category 21, which does not exist"},
        {"tone in a picture page", "\"items\": [2]", "\"items\": [1]",
         "lists 1, which is not a picture"},
        {"item id twice", "\"id\": 2, \"name\"", "\"id\": 1, \"name\"", "item id 1 is used twice"},
        {"media outside", "t/one.wav", "../one.wav", "must stay inside the catalogue"},
        {"bad colour", "#ffffff", "white", "colours must be two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string json = kGood;
        if (c.to.empty()) {
            json = c.from;
        } else {
            const auto at = json.find(c.from);
            // Stops the test if an edit of kGood has removed the text a case relies on; replace
            // would otherwise throw on npos.
            ASSERT_NE(at, std::string::npos);
            json.replace(at, c.from.size(), c.to);
        }
        write("catalogue.json", json);
        // No media are written in this test, so checking for them here could hide the error the
        // case is about.
        const auto refused = Catalogue::load(dir_, false);
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().find(c.message), std::string::npos) << refused.error();
    }
    // The last case left its broken colour on disk. With the good text back and media checked, the
    // absent files are the only thing left to refuse.
    write("catalogue.json", kGood);
    const auto refused = Catalogue::load(dir_, true);
    ASSERT_FALSE(refused) << "the media files are missing";
    EXPECT_NE(refused.error().find("media file t/one.wav is missing"), std::string::npos)
        << refused.error();
}

TEST_F(CatalogueLoad, FindsItemsWhateverTheOrderOfTheirIds) {
    // Tones given out of order, generated ones below, between and above them, pictures between.
    write("catalogue.json", R"({
  "tones": [{ "id": 500, "title": "Five hundred", "file": "t/a.wav", "melody": "C5/4" },
            { "id": 7, "title": "Seven", "file": "t/b.wav", "melody": "D5/4" },
            { "id": 300, "title": "Three hundred", "file": "t/c.wav", "melody": "E5/4" }],
  "pictures": [{ "id": 400, "name": "Four hundred", "files": "p/d", "art": {} }],
  "categories": [
    { "id": 10, "title": "Above", "layout": "tones", "items": [500, 7],
      "generate": { "firstId": 1000, "count": 50, "name": "Above %d" } },
    { "id": 11, "title": "Below", "layout": "tones", "items": [300],
      "generate": { "firstId": 100, "count": 100, "name": "Below %d" } },
    { "id": 20, "title": "Pictures", "layout": "pictures",
      "generate": { "firstId": 410, "count": 20, "name": "Picture %d" } }],
  "root": [{ "type": "category", "text": "Above", "category": 10 }]
})");
    auto loaded = Catalogue::load(dir_, false);
    ASSERT_TRUE(loaded) << loaded.error();
    auto catalogue = *loaded;
    // Three listed tones plus 50 and 100 generated ones make 153; one listed picture plus 20
    // generated ones make 21.
    EXPECT_EQ(catalogue->tones().size(), 153u);
    EXPECT_EQ(catalogue->pictures().size(), 21u);
    EXPECT_TRUE(std::is_sorted(catalogue->tones().begin(), catalogue->tones().end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }))
        << "in order of id";
    // Generated names count from 1, so id 199 in the range starting at 100 is "Below 100" and id
    // 1049 in the range starting at 1000 is "Above 50".
    for (const auto& [id, title] : std::vector<std::pair<int, std::string>>{{7, "Seven"},
                                                                            {100, "Below 1"},
                                                                            {199, "Below 100"},
                                                                            {300, "Three hundred"},
                                                                            {500, "Five hundred"},
                                                                            {1000, "Above 1"},
                                                                            {1049, "Above 50"}}) {
        ASSERT_TRUE(catalogue->tone(id)) << id;
        EXPECT_EQ(catalogue->tone(id)->title, title);
    }
    EXPECT_EQ(catalogue->picture(400)->name, "Four hundred");
    EXPECT_EQ(catalogue->picture(429)->name, "Picture 20");
    // Ids that miss: below the lowest tone (0 and 6), just past each generated range (200 and
    // 1050), and 400, which belongs to a picture.
    for (const int id : {0, 6, 200, 400, 1050})
        EXPECT_FALSE(catalogue->tone(id)) << id;
    EXPECT_FALSE(catalogue->picture(300));

    // A generated id that another item has is refused, below the others or not.
    write("catalogue.json", R"({
  "tones": [{ "id": 150, "title": "Taken", "file": "t/a.wav", "melody": "C5/4" }],
  "categories": [{ "id": 10, "title": "Clash", "layout": "tones",
                   "generate": { "firstId": 100, "count": 100, "name": "Tone %d" } }],
  "root": [{ "type": "category", "text": "Clash", "category": 10 }]
})");
    // The generated ids run from 100 to 199 and so reach the listed tone 150, although the
    // category itself lists no items.
    const auto refused = Catalogue::load(dir_, false);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("item id 150 is used twice"), std::string::npos)
        << refused.error();
}
