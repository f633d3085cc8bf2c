/*
 * Sends the service requests as a handset would, parses the replies with the client's own response
 * classes, and then checks the fields, the database and the outbox. The fixture provides the
 * server, the database, a scratch directory and one subscriber; call() asks as that subscriber,
 * while get() sends exactly the parameters it is given. Some tests skip the transport and call the
 * service's handle directly, to choose the caller's address or other options. Several follow a
 * chain in which one reply supplies the ids or keys for the next request, as from a recording to a
 * named tone, so their steps cannot be reordered. Refusals are checked by error code and often by
 * what they must leave unchanged.
 */
#include "ServerFixture.h"

#include "ReadFile.h"

#include "ClientSubMenuItem.h"
#include "DebitResponse.h"
#include "FavoriteEditResponse.h"
#include "FeedbackMenuItem.h"
#include "GiftResponse.h"
#include "ImageCodec.h"
#include "ImageMenuItem.h"
#include "ImageResponse.h"
#include "InitialResponse.h"
#include "LikeItResponse.h"
#include "MailMessage.h"
#include "SearchMenuItem.h"
#include "SearchResponse.h"
#include "ServerSubMenuItem.h"
#include "SubMenuItemResponse.h"
#include "SubmitSurveyResponse.h"
#include "SurveyResponse.h"
#include "TextDisplayMenuItem.h"
#include "TickerMenuItem.h"
#include "ToneInfoResponse.h"
#include "ToneMenuItem.h"
#include "ToneResponse.h"
#include "ToneSynth.h"
#include "ToneUploadResponse.h"

#include <cstring>
#include <limits>
#include <set>

namespace {

using Params = std::map<std::string, std::string>;

// Walks the menu tree depth first and adds to the three outputs without clearing them. An item
// comes before the contents of its submenu in the list. Level 1 is the list passed in, so a
// submenu inside a submenu of the main menu gives depth 3.
void collectTypes(const MenuItemList& list, std::set<int>& types, int& depth,
                  std::vector<std::shared_ptr<MenuItem>>& all, int level = 1) {
    depth = std::max(depth, level);
    for (const auto& item : list) {
        types.insert(item->commandID());
        all.push_back(item);
        // Only this kind of submenu brings its entries along in the same reply. For other items
        // the cast gives null and the walk goes no deeper.
        if (auto sub = std::dynamic_pointer_cast<ClientSubMenuItem>(item))
            collectTypes(*sub->subMenu(), types, depth, all, level + 1);
    }
}

std::string recording(int sampleRate = 8000, double seconds = 1.0) {
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    for (int i = 0; i < static_cast<int>(sampleRate * seconds); ++i)
        pcm.samples.push_back(0.3f * static_cast<float>(std::sin(i * 0.05)));
    return ToneSynth::encodeWav(pcm);
}

// The headers of a correct upload sent in one piece. The tests for bad uploads start from these
// and spoil a single one, so that each refusal has just one cause.
std::map<std::string, std::string> uploadHeaders(const std::string& subscriber,
                                                 const std::string& theme) {
    return {{"subscriberid", subscriber}, {"id", "test.qcp"},
            {"file-name", "test.qcp"},    {"Seq", "1"},
            {"total-chunks", "1"},        {"themeid", theme},
            {"content-type", "audio/wav"}};
}

// A missing directory counts as an empty outbox, because directory_iterator would throw on it. The
// order of the files is not defined, so callers compare numbers or look for what is new.
std::vector<std::filesystem::path> outboxFiles(const std::filesystem::path& outbox) {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::exists(outbox))
        for (const auto& e : std::filesystem::directory_iterator(outbox))
            out.push_back(e.path());
    return out;
}

} // namespace

using ServerRequests = ServerFixture;

// Covers the three ways to start: without an id, with the id just received, and with an id that
// nobody has. The first two have to lead to the same menu, the third to an error.
TEST_F(ServerRequests, FirstContactAndReturnShareTheStartupBody) {
    auto first = parsed<InitialResponse>(get(startupParams(0)));
    ASSERT_FALSE(first->hasError()) << first->errorMessage().value_or("");
    ASSERT_TRUE(first->subscriberid());
    EXPECT_EQ(first->subscriberid()->size(), 26u);
    // The fixture has already made a first contact of its own. This second one must not be given
    // the same id.
    EXPECT_NE(*first->subscriberid(), subscriber_) << "every first contact gets its own id";
    EXPECT_FALSE(first->username().value_or("").empty());
    EXPECT_TRUE(first->properties().count("103"));
    ASSERT_FALSE(first->images().empty());
    ASSERT_TRUE(first->images().front().imageData());
    EXPECT_TRUE(ImageCodec::decodePng(first->images().front().imageData()->string_view()));

    std::set<int> types;
    int depth = 0;
    std::vector<std::shared_ptr<MenuItem>> all;
    collectTypes(*first->rootMenuItems(), types, depth, all);
    // A type may occur at any depth of the tree, since the set was filled by the whole walk and
    // not from the main menu alone.
    for (int type : {1, 2, 4, 5, 7, 8, 13, 57, 59})
        EXPECT_TRUE(types.count(type)) << "no command of type " << type;
    EXPECT_GE(depth, 3) << "the submenu nests another submenu";
    // Every row of the main menu leads somewhere: the ticker, which opens no screen, only lives
    // in the test submenu; the search command is first on the main menu, where the server
    // offers search.
    ASSERT_FALSE(first->rootMenuItems()->empty());
    EXPECT_EQ(first->rootMenuItems()->front()->commandID(), SearchMenuItem::getCommandID());
    for (const auto& item : *first->rootMenuItems())
        EXPECT_NE(item->commandID(), TickerMenuItem::getCommandID())
            << item->menuText() << " on the main menu opens nothing";
    // The checks for each kind run over all items, nested ones included. An item of another kind
    // gives a null pointer and is passed over.
    for (const auto& item : all) {
        if (auto ticker = std::dynamic_pointer_cast<TickerMenuItem>(item)) {
            EXPECT_EQ(ticker->imageItems().size(), 2u);
        }
        if (auto text = std::dynamic_pointer_cast<TextDisplayMenuItem>(item)) {
            // The mark has to arrive as it stands: the server does not replace it.
            EXPECT_NE(text->textToDisplay().find("<vers>"), std::string::npos);
        }
        if (auto feedback = std::dynamic_pointer_cast<FeedbackMenuItem>(item)) {
            EXPECT_FALSE(feedback->promptText().empty());
        }
    }

    // Request 1 is the start of a handset that has been here before. It carries the id and has to
    // get the same id back, with a main menu of the same length.
    auto params = startupParams(1);
    params["subscriberid"] = *first->subscriberid();
    auto again = parsed<InitialResponse>(get(params));
    ASSERT_FALSE(again->hasError());
    EXPECT_EQ(again->subscriberid(), first->subscriberid());
    EXPECT_EQ(again->rootMenuItems()->size(), first->rootMenuItems()->size());

    params["subscriberid"] = "1234567890123456";
    auto unknown = parsed<InitialResponse>(get(params));
    EXPECT_TRUE(unknown->hasError());
    // An error reply must not carry an id, or a client could store the unknown one as if it were
    // valid.
    EXPECT_FALSE(unknown->subscriberid());
    EXPECT_FALSE(unknown->errorMessage().value_or("").empty());
}

// The menu type tells the client how to read the rows: 3 for tones, 1 for commands and 2 for
// pictures. One category of each is asked for, and every row is checked to be of the class that
// goes with its page where the test looks at them all.
TEST_F(ServerRequests, CategoryPagesComeInTheirLayouts) {
    auto tones = parsed<SubMenuItemResponse>(
        call({{"requestid", "4"}, {"categoryid", "10"}, {"startindex", "0"}}));
    ASSERT_FALSE(tones->hasError());
    EXPECT_EQ(tones->menuType(), 3);
    EXPECT_EQ(tones->cartridgeId(), 10);
    EXPECT_EQ(tones->title(), "Ringtones");
    EXPECT_EQ(tones->maxIndex(), 0) << "tone pages are never paged";
    ASSERT_EQ(tones->menuItems()->size(), 9u);
    for (const auto& item : *tones->menuItems()) {
        auto tone = std::dynamic_pointer_cast<ToneMenuItem>(item);
        ASSERT_TRUE(tone);
        EXPECT_EQ(tone->commandID(), 200);
        EXPECT_FALSE(tone->referenceString().empty());
    }

    auto commands = parsed<SubMenuItemResponse>(
        call({{"requestid", "4"}, {"categoryid", "30"}, {"startindex", "0"}}));
    ASSERT_FALSE(commands->hasError());
    EXPECT_EQ(commands->menuType(), 1);
    EXPECT_EQ(commands->title(), "Browse");
    ASSERT_EQ(commands->menuItems()->size(), 4u);
    EXPECT_EQ(
        std::dynamic_pointer_cast<ServerSubMenuItem>(commands->menuItems()->front())->cartridgeID(),
        11);

    auto pictures = parsed<SubMenuItemResponse>(
        call({{"requestid", "4"}, {"categoryid", "20"}, {"startindex", "0"}}));
    ASSERT_FALSE(pictures->hasError());
    EXPECT_EQ(pictures->menuType(), 2);
    EXPECT_EQ(pictures->currIndex(), 0);
    // maxIndex is the number of pictures in the whole category, not on the page. The page itself
    // holds 12 of the 66, and the client compares the two to know whether there is more.
    EXPECT_EQ(pictures->maxIndex(), 66);
    EXPECT_EQ(pictures->rowHeight(), 60.0f);
    ASSERT_EQ(pictures->menuItems()->size(), 12u);
    std::set<int> opCodes;
    for (const auto& item : *pictures->menuItems()) {
        auto picture = std::dynamic_pointer_cast<ImageMenuItem>(item);
        ASSERT_TRUE(picture);
        opCodes.insert(picture->opCode());
        auto thumb = ImageCodec::decodePng(picture->imageData().string_view());
        // Each row carries its thumbnail as a complete PNG. Decoding it proves that the binary
        // field was cut out of the reply at the right places.
        ASSERT_TRUE(thumb) << picture->imageName();
        EXPECT_EQ(thumb->width(), 56);
    }
    // The set collects the codes over all rows, and the page has to contain both kinds.
    EXPECT_EQ(opCodes, (std::set<int>{0, 1}));
}

// Pages through a category as the client does, using the number of rows received so far as the
// next start index.
TEST_F(ServerRequests, PictureCategoryPagesToTheEnd) {
    std::set<std::string> seen;
    // The total is unknown before the first reply. Starting with max at 1 gets the loop going, and
    // the first page then sets the real value.
    int held = 0, max = 1, pages = 0;
    while (held < max) {
        auto page = parsed<SubMenuItemResponse>(
            call({{"requestid", "4"}, {"categoryid", "20"}, {"startindex", std::to_string(held)}}));
        ASSERT_FALSE(page->hasError());
        // This has to end the test: an empty page would leave held where it is, and the loop would
        // ask for the same page for ever.
        ASSERT_FALSE(page->menuItems()->empty()) << "an empty page before the end at " << held;
        EXPECT_EQ(page->currIndex(), held);
        max = page->maxIndex();
        // insert reports false for an id that is already in the set, so a picture that shows up on
        // two pages fails here.
        for (const auto& item : *page->menuItems())
            EXPECT_TRUE(
                seen.insert(std::dynamic_pointer_cast<ImageMenuItem>(item)->imageID()).second);
        held += static_cast<int>(page->menuItems()->size());
        ++pages;
    }
    EXPECT_EQ(held, 66);
    // 66 pictures at 12 a page make five full pages and a last one of 6.
    EXPECT_EQ(pages, 6);

    // A start index past the end is no error. The page is empty but still gives the total, so a
    // client can find its way back.
    auto beyond = parsed<SubMenuItemResponse>(
        call({{"requestid", "4"}, {"categoryid", "20"}, {"startindex", "500"}}));
    EXPECT_FALSE(beyond->hasError());
    EXPECT_TRUE(beyond->menuItems()->empty());
    EXPECT_EQ(beyond->maxIndex(), 66);
}

// Uses the large generated categories, one of 10000 tones in a single page and one of 2000
// pictures, to check that size harms neither the order nor the content of the rows.
TEST_F(ServerRequests, ScaleCategoriesHoldTheirGeneratedItems) {
    auto tones = parsed<SubMenuItemResponse>(
        call({{"requestid", "4"}, {"categoryid", "90"}, {"startindex", "0"}}));
    ASSERT_FALSE(tones->hasError());
    ASSERT_EQ(tones->menuItems()->size(), 10000u);
    // Every row, in the category's order, names its tone: the page is written into a block
    // measured beforehand, so a row too long or too short for it would show here.
    for (std::size_t i = 0; i < 10000; ++i) {
        auto row = std::dynamic_pointer_cast<ToneMenuItem>(tones->menuItems()->at(i));
        ASSERT_TRUE(row) << i;
        // Ids count from 1000000 and names from 1, so row 0 is tone 1000000, "Scale tone 1", and
        // row 9999 is tone 1009999, "Scale tone 10000".
        ASSERT_EQ(row->referenceString(), std::to_string(1000000 + i));
        ASSERT_EQ(row->menuText(), "Scale tone " + std::to_string(i + 1));
    }
    // A generated tone can be downloaded like any other. The last row is used because its id lies
    // at the end of the range. The file begins with RIFF, the mark of a WAVE file, although ".mid"
    // was asked for.
    auto last = std::dynamic_pointer_cast<ToneMenuItem>(tones->menuItems()->back());
    auto tone = parsed<ToneResponse>(call({{"requestid", "2"},
                                           {"imageid", last->referenceString()},
                                           {"parentid", "-1"},
                                           {"extension", ".mid"},
                                           {"saving", "0"}}));
    ASSERT_FALSE(tone->hasError());
    ASSERT_TRUE(tone->file());
    EXPECT_EQ(tone->file()->string_view().substr(0, 4), "RIFF");

    // Starting at 1990 of 2000 leaves the last 10 pictures, fewer than a full page.
    auto pictures = parsed<SubMenuItemResponse>(
        call({{"requestid", "4"}, {"categoryid", "91"}, {"startindex", "1990"}}));
    ASSERT_FALSE(pictures->hasError());
    EXPECT_EQ(pictures->maxIndex(), 2000);
    EXPECT_EQ(pictures->menuItems()->size(), 10u);
}

// The three tones are stored in three formats. The reply has to name the real format in
// installExtension, since the client installs the file under that and not under the extension it
// asked for.
TEST_F(ServerRequests, TonesDownloadInTheirFormats) {
    struct Case {
        const char* id;
        const char* extension;
        // The bytes each format begins with: the sync byte of an MPEG audio frame, the RIFF of a
        // WAVE file and the MThd of a MIDI file.
        std::string magic;
    } cases[] = {
        {"1001", "mp3", "\xff"},
        {"1002", "wav", "RIFF"},
        {"1003", "mid", "MThd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The client asks for ".mid" whatever the tone is; the tone comes as it is.
        auto tone = parsed<ToneResponse>(call({{"requestid", "2"},
                                               {"imageid", c.id},
                                               {"parentid", "-1"},
                                               {"extension", ".mid"},
                                               {"saving", "0"}}));
        ASSERT_FALSE(tone->hasError()) << tone->errorMessage().value_or("");
        EXPECT_EQ(tone->imageIdForPassback(), c.id);
        EXPECT_FALSE(tone->title().empty());
        EXPECT_EQ(tone->installExtension(), c.extension);
        ASSERT_TRUE(tone->file());
        EXPECT_GT(tone->file()->size(), 100u);
        // Compares just as many bytes as the mark is long, from 1 to 4.
        EXPECT_EQ(tone->file()->string_view().substr(0, c.magic.size()), c.magic);
    }
}

// The reply to a picture request depends on four things together: the picture, the extension, the
// text to draw and the saving flag. The lambda varies these and keeps the rest fixed.
TEST_F(ServerRequests, PicturesHonourExtensionAndRenderText) {
    auto request = [this](const std::string& id, const std::string& ext, const std::string& text,
                          const std::string& saving) {
        return parsed<ImageResponse>(call({{"requestid", "2"},
                                           {"credits", "-1"},
                                           {"imageid", id},
                                           {"extension", ext},
                                           {"rendertext", text},
                                           {"saving", saving}}));
    };
    // Sunrise is saved as JPEG: a smaller PNG preview, then the full JPEG when saving.
    auto preview = request("2001", ".png", "", "0");
    ASSERT_FALSE(preview->hasError()) << preview->errorMessage().value_or("");
    EXPECT_EQ(preview->previewExtension(), ".png");
    // The two extensions differ, which tells the client that this PNG is only a preview and that
    // saving needs a second download in the other format.
    EXPECT_EQ(preview->targetExtension(), ".jpg");
    ASSERT_TRUE(preview->file());
    auto plain = ImageCodec::decodePng(preview->file()->string_view());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width(), 320);
    EXPECT_EQ(plain->height(), 420);

    auto saved = request("2001", ".jpg", "", "1");
    ASSERT_FALSE(saved->hasError());
    EXPECT_EQ(saved->previewExtension(), ".jpg");
    ASSERT_TRUE(saved->file());
    // FF D8 FF is how a JPEG file begins.
    EXPECT_EQ(saved->file()->string_view().substr(0, 3), "\xff\xd8\xff");

    auto personal = request("2001", ".png", "Happy day", "0");
    ASSERT_FALSE(personal->hasError());
    auto drawn = ImageCodec::decodePng(personal->file()->string_view());
    ASSERT_TRUE(drawn);
    // Both pictures must have the same number of bytes in their pixels before they are compared.
    // Otherwise a mere change of size would pass for drawn text.
    ASSERT_EQ(drawn->pixels().size(), plain->pixels().size());
    EXPECT_NE(drawn->pixels(), plain->pixels()) << "the text was not drawn";

    // Deep Sea is saved as PNG, so its one download is the full wallpaper.
    auto full = request("2002", ".png", "", "0");
    ASSERT_FALSE(full->hasError());
    EXPECT_EQ(full->targetExtension(), ".png");
    // 480 rows instead of the preview's 420, although the saving flag is 0: when preview and
    // target have the same format, the first download is already the final one.
    EXPECT_EQ(ImageCodec::decodePng(full->file()->string_view())->height(), 480);

    EXPECT_TRUE(request("2001", ".gif", "", "0")->hasError());
    EXPECT_TRUE(request("1001", ".png", "", "0")->hasError()) << "a tone is not a picture";
}

// Each row is a request with one thing wrong and the error code it must get: 2 for a parameter
// that is missing or malformed, 4 for something that does not exist, and 5 for an action that is
// not allowed, such as paying for a picture as if it were a tone.
TEST_F(ServerRequests, BadRequestsGetErrorEnvelopes) {
    struct Case {
        const char* what;
        Params params;
        // Chooses between call(), which adds the fixture's subscriber, and get(), which sends the
        // parameters alone. Rows about other parameters need a valid subscriber, because its
        // absence is an error in itself.
        bool withSubscriber;
        int code;
    } cases[] = {
        {"no request id", {{"categoryid", "10"}}, true, 2},
        {"request id not a number", {{"requestid", "four"}}, true, 2},
        {"unknown request id", {{"requestid", "77"}}, true, 2},
        {"no subscriber",
         {{"requestid", "4"}, {"categoryid", "10"}, {"startindex", "0"}},
         false,
         2},
        {"first contact without device",
         {{"requestid", "0"}, {"appid", "q"}, {"versionid", "1"}},
         false,
         2},
        {"no category", {{"requestid", "4"}, {"startindex", "0"}}, true, 2},
        {"category with junk",
         {{"requestid", "4"}, {"categoryid", "10abc"}, {"startindex", "0"}},
         true,
         2},
        {"category out of range",
         {{"requestid", "4"}, {"categoryid", "99999999999"}, {"startindex", "0"}},
         true,
         2},
        {"negative start",
         {{"requestid", "4"}, {"categoryid", "20"}, {"startindex", "-1"}},
         true,
         2},
        {"unknown category",
         {{"requestid", "4"}, {"categoryid", "12345"}, {"startindex", "0"}},
         true,
         4},
        {"tone without id",
         {{"requestid", "2"}, {"parentid", "-1"}, {"extension", ".mid"}},
         true,
         2},
        {"unknown tone",
         {{"requestid", "2"}, {"imageid", "999"}, {"parentid", "-1"}, {"extension", ".mid"}},
         true,
         4},
        {"picture without extension",
         {{"requestid", "2"}, {"imageid", "2001"}, {"rendertext", ""}},
         true,
         2},
        {"render text too long",
         {{"requestid", "2"},
          {"imageid", "2001"},
          {"extension", ".png"},
          {"rendertext", std::string(41, 'x')}},
         true,
         2},
        {"list flag not 0 or 1", {{"requestid", "5"}, {"refid", "1"}, {"wishlist", "2"}}, true, 2},
        {"favourite flag not 0 or 1",
         {{"requestid", "137"}, {"imageid", "1001"}, {"favorite", "yes"}},
         true,
         2},
        {"favourite of nothing in the catalogue",
         {{"requestid", "137"}, {"imageid", "999"}, {"favorite", "1"}},
         true,
         4},
        {"search without text", {{"requestid", "138"}}, true, 2},
        {"search text with a line break", {{"requestid", "138"}, {"searchtext", "a\nb"}}, true, 2},
        {"search text too long",
         {{"requestid", "138"}, {"searchtext", std::string(101, 'a')}},
         true,
         2},
        {"search from before the start",
         {{"requestid", "138"}, {"searchtext", "bells"}, {"startindex", "-1"}},
         true,
         2},
        {"unknown theme", {{"requestid", "134"}, {"imageid", "2001"}}, true, 4},
        {"unknown survey", {{"requestid", "69"}, {"id", "42"}}, true, 4},
        {"answer not offered",
         {{"requestid", "9"}, {"surveyid", "1"}, {"answer", "maybe"}},
         true,
         2},
        {"feedback missing", {{"requestid", "10"}, {"id", "1"}}, true, 2},
        {"feedback too long",
         {{"requestid", "10"}, {"id", "1"}, {"feedback", std::string(501, 'a')}},
         true,
         2},
        {"debit of a picture", {{"requestid", "3"}, {"imageid", "2001"}, {"type", "20"}}, true, 5},
        {"debit without type", {{"requestid", "3"}, {"imageid", "1001"}}, true, 2},
        {"like-it of an unknown upload",
         {{"requestid", "135"},
          {"imageid", "1001"},
          {"tempfilekey", "T1"},
          {"voicefilekey", "V1"},
          {"imagename", "Me"}},
         true,
         4},
        {"gift without recipient",
         {{"requestid", "136"}, {"imageid", "1001"}, {"from", "You"}, {"msg", ""}},
         true,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = c.withSubscriber ? call(c.params) : get(c.params);
        auto reply = parsed<Response>(body);
        EXPECT_EQ(reply->errorCode(), c.code) << body;
        // Every refusal needs a message long enough to be a sentence that can be shown to the
        // user.
        EXPECT_GT(reply->errorMessage().value_or("").size(), 10u) << body;
    }
    auto unknownSubscriber =
        parsed<Response>(get({{"requestid", "4"}, {"subscriberid", "42"}, {"categoryid", "10"}}));
    // A subscriber that is not known has a code of its own, 3, different from the 2 given when the
    // id is left out.
    EXPECT_EQ(unknownSubscriber->errorCode(), 3);
}

// The feedback contains what could break a naive implementation at some stage: quotes and a
// semicolon for SQL, ampersand, equals and percent for the query string, the separator of the
// replies, and a line break.
TEST_F(ServerRequests, TextIsStoredVerbatimAndCannotChangeTheSql) {
    const std::string feedback =
        "Robert'); DROP TABLE feedback; -- & = | %00 \"quoted\"\nsecond line";
    auto reply = parsed<SubmitSurveyResponse>(
        call({{"requestid", "10"}, {"id", "1"}, {"feedback", feedback}}));
    ASSERT_FALSE(reply->hasError()) << reply->errorMessage().value_or("");
    EXPECT_FALSE(reply->successMessage().empty());
    // Equality with the one stored text shows that nothing was escaped, shortened or cut at a
    // special character, and that the table is still there.
    EXPECT_EQ(db_->feedbackTexts(subscriber_), std::vector<std::string>{feedback});

    // The subscriber id is only ever a bound value as well.
    auto injected = parsed<Response>(get({{"requestid", "1"},
                                          {"subscriberid", "' OR '1'='1"},
                                          {"appid", "q"},
                                          {"versionid", "1"},
                                          {"deviceid", "d"}}));
    // Pasted into a statement, this id would make the condition true for every subscriber and the
    // request would succeed. As a bound value it is simply an id nobody has.
    EXPECT_EQ(injected->errorCode(), 3);
}

// The answer is sent with a code taken from the survey that was just fetched, as a client does it.
// A code that was not offered is refused, as the table of bad requests shows.
TEST_F(ServerRequests, SurveyAndItsAnswer) {
    auto survey = parsed<SurveyResponse>(call({{"requestid", "69"}, {"id", "1"}}));
    ASSERT_FALSE(survey->hasError());
    EXPECT_EQ(survey->surveyId(), "1");
    EXPECT_FALSE(survey->surveyPrompt().empty());
    ASSERT_EQ(survey->numChoices(), 4);
    ASSERT_EQ(survey->choices().size(), 4u);
    // Each choice is a list whose first element is the code to send back. The second choice is
    // used here.
    const std::string code = survey->choices()[1][0];
    auto answer = parsed<SubmitSurveyResponse>(
        call({{"requestid", "9"}, {"surveyid", "1"}, {"answer", code}}));
    ASSERT_FALSE(answer->hasError());
    EXPECT_FALSE(answer->successMessage().empty());
    // The stored answer is the code and not the text shown to the user.
    EXPECT_EQ(db_->surveyAnswers(subscriber_), std::vector<std::string>{code});
}

// Taking a tone costs credits, puts it among the subscriber's own tones and may be repeated
// without paying again. The balance is read straight from the database, before and after.
TEST_F(ServerRequests, DebitKeepsTheToneOnceAndCharges) {
    const auto before = db_->balance(subscriber_);
    auto debit = parsed<DebitResponse>(call({{"requestid", "3"},
                                             {"imageid", "1002"},
                                             {"type", "10"},
                                             {"searchtext", ""},
                                             {"rendertext", ""},
                                             {"billingtype", "-1"}}));
    ASSERT_FALSE(debit->hasError()) << debit->errorMessage().value_or("");
    EXPECT_NE(debit->instructionText().find("Night Drive"), std::string::npos);
    const auto after = db_->balance(subscriber_);
    // Tone 1002 costs 12 credits. The difference is checked and not an absolute balance, so the
    // credits a new subscriber starts with can change.
    EXPECT_EQ(after, before - 12);

    auto again =
        parsed<DebitResponse>(call({{"requestid", "3"}, {"imageid", "1002"}, {"type", "10"}}));
    ASSERT_FALSE(again->hasError());
    EXPECT_EQ(db_->balance(subscriber_), after) << "kept once, paid once";

    // With wishlist 0 the request lists the subscriber's own tones. Paying twice must still leave
    // a single entry.
    auto own =
        parsed<SubMenuItemResponse>(call({{"requestid", "5"}, {"refid", "2"}, {"wishlist", "0"}}));
    ASSERT_FALSE(own->hasError());
    EXPECT_EQ(own->menuType(), 3);
    ASSERT_EQ(own->menuItems()->size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<ToneMenuItem>(own->menuItems()->front())->referenceString(),
              "1002");

    // With wishlist 1 the same request lists the favourites. A tone that was paid for does not
    // become one by itself.
    auto favourites =
        parsed<SubMenuItemResponse>(call({{"requestid", "5"}, {"refid", "1"}, {"wishlist", "1"}}));
    ASSERT_FALSE(favourites->hasError());
    EXPECT_EQ(favourites->menuType(), 3);
    EXPECT_TRUE(favourites->menuItems()->empty()) << "favourites nobody picked";
}

// Adding and removing can both be repeated without an error, the list keeps the order in which
// entries were added, and each subscriber has a separate one.
TEST_F(ServerRequests, FavouritesAreAnnouncedAndKeptPerSubscriber) {
    auto startup = parsed<InitialResponse>(call({{"requestid", "1"}}));
    ASSERT_FALSE(startup->hasError());
    // The client learns the number of the edit request from this property of the startup reply.
    EXPECT_EQ(startup->properties().at("favoriteEditRequestId"), "137");

    // Takes the subscriber as an argument and uses get(), so that the same question can be asked
    // for another handset.
    auto favourites = [&](const std::string& subscriber) {
        auto list = parsed<SubMenuItemResponse>(get(
            {{"requestid", "5"}, {"subscriberid", subscriber}, {"refid", "1"}, {"wishlist", "1"}}));
        std::vector<std::string> ids;
        for (const auto& item : *list->menuItems())
            ids.push_back(std::dynamic_pointer_cast<ToneMenuItem>(item)->referenceString());
        return ids;
    };
    auto edit = [&](const std::string& id, const std::string& flag) {
        return parsed<FavoriteEditResponse>(
            call({{"requestid", "137"}, {"imageid", id}, {"favorite", flag}}));
    };
    auto added = edit("1003", "1");
    ASSERT_FALSE(added->hasError()) << added->errorMessage().value_or("");
    EXPECT_TRUE(added->isFavorite());
    EXPECT_NE(added->text().find("is in your favourites"), std::string::npos);
    EXPECT_TRUE(edit("1003", "1")->isFavorite()) << "adding twice keeps one entry";
    EXPECT_TRUE(edit("1001", "1")->isFavorite());
    // 1003 was picked before 1001 and comes first, so the list is sorted by the time of picking
    // and not by id. Adding 1003 a second time neither doubled nor moved it.
    EXPECT_EQ(favourites(subscriber_), (std::vector<std::string>{"1003", "1001"}));
    EXPECT_TRUE(favourites(newSubscriber()).empty()) << "another handset's list is its own";

    auto removed = edit("1003", "0");
    ASSERT_FALSE(removed->hasError());
    EXPECT_FALSE(removed->isFavorite());
    EXPECT_FALSE(edit("1003", "0")->hasError()) << "taking out what is not there is no error";
    EXPECT_EQ(favourites(subscriber_), std::vector<std::string>{"1001"});
}

// Favourites can hold tones and pictures, but a page has rows of one kind. Request 139 returns the
// pictures and request 5 still the tones, both from what request 137 has stored.
TEST_F(ServerRequests, PicturesAmongTheFavouritesComeAsAPageOfPicturesOfTheirOwn) {
    auto startup = parsed<InitialResponse>(call({{"requestid", "1"}}));
    ASSERT_FALSE(startup->hasError());
    EXPECT_EQ(startup->properties().at("favoritePicturesRequestId"), "139");
    // Fetches the picture page, checks what must hold whatever it contains, and returns the ids in
    // page order. It uses EXPECT and not ASSERT because a lambda with a return value cannot leave
    // through ASSERT.
    auto pictures = [&] {
        auto page = parsed<SubMenuItemResponse>(call({{"requestid", "139"}, {"refid", "1"}}));
        EXPECT_FALSE(page->hasError()) << page->errorMessage().value_or("");
        EXPECT_EQ(page->menuType(), 2);
        std::vector<std::string> ids;
        for (const auto& item : *page->menuItems()) {
            auto picture = std::dynamic_pointer_cast<ImageMenuItem>(item);
            EXPECT_FALSE(picture->imageData().empty()) << "a row picture";
            ids.push_back(picture->imageID());
        }
        EXPECT_EQ(page->maxIndex(), static_cast<int>(ids.size())) << "one page, no load-more row";
        EXPECT_EQ(page->rowHeight(), 60.0f);
        return ids;
    };
    EXPECT_TRUE(pictures().empty());

    auto edit = [&](const std::string& id, const std::string& flag) {
        return parsed<FavoriteEditResponse>(
            call({{"requestid", "137"}, {"imageid", id}, {"favorite", flag}}));
    };
    auto added = edit("2002", "1");
    ASSERT_FALSE(added->hasError()) << added->errorMessage().value_or("");
    EXPECT_TRUE(added->isFavorite());
    EXPECT_TRUE(edit("1001", "1")->isFavorite());
    EXPECT_TRUE(edit("2004", "1")->isFavorite());
    // The tone 1001 was added between the two pictures. It must not appear here, nor disturb their
    // order.
    EXPECT_EQ(pictures(), (std::vector<std::string>{"2002", "2004"}));

    // The favourites list stays a page of tones: a client that knows nothing of pictures
    // there reads it as before.
    auto tones =
        parsed<SubMenuItemResponse>(call({{"requestid", "5"}, {"refid", "1"}, {"wishlist", "1"}}));
    EXPECT_EQ(tones->menuType(), 3);
    // The counterpart: the two pictures are left out of the tone list.
    ASSERT_EQ(tones->menuItems()->size(), 1u);
    EXPECT_EQ(
        std::dynamic_pointer_cast<ToneMenuItem>(tones->menuItems()->front())->referenceString(),
        "1001");

    EXPECT_FALSE(edit("2002", "0")->isFavorite());
    EXPECT_EQ(pictures(), std::vector<std::string>{"2004"});
}

// Follows a voice tone through its life: the theme's details, the upload of a recording, the mixed
// result, naming it, finding it among the own tones, paying for it and downloading it. The second
// half tries the same things as another subscriber.
TEST_F(ServerRequests, RecordedVoiceToneBecomesAnOwnItem) {
    auto info = parsed<ToneInfoResponse>(call({{"requestid", "134"}, {"imageid", "1005"}}));
    ASSERT_FALSE(info->hasError());
    EXPECT_EQ(info->imageId(), 1005);
    EXPECT_EQ(info->maxRecordTime(), 15000);
    EXPECT_TRUE(info->image());

    const std::string wav = recording();
    // The theme goes into the upload's header and the recording into its body. The reply holds two
    // keys, which later requests use to refer to this upload, and the mixed tone itself.
    auto up = parsed<ToneUploadResponse>(
        upload(wav, uploadHeaders(subscriber_, std::to_string(info->imageId()))));
    ASSERT_FALSE(up->hasError()) << up->errorMessage().value_or("");
    EXPECT_FALSE(up->voiceFileKey().empty());
    EXPECT_FALSE(up->tempFileKey().empty());
    ASSERT_TRUE(up->file());
    auto mixed = ToneSynth::decodeWav(up->file()->string_view());
    ASSERT_TRUE(mixed) << mixed.error();
    EXPECT_GE(mixed->samples.size(), 8000u) << "the tone lasts at least as long as the recording";

    // A reply is a row of fields parted by a vertical bar, so a name containing one would shift
    // all the fields after it wherever the name is listed.
    Params like{{"requestid", "135"},
                {"imageid", "1005"},
                {"tempfilekey", up->tempFileKey()},
                {"voicefilekey", up->voiceFileKey()},
                {"imagename", "My | Cathedral"}};
    EXPECT_TRUE(parsed<LikeItResponse>(call(like))->hasError())
        << "a name cannot hold the separator";
    like["imagename"] = "My Cathedral";
    // The refused name has not used up the upload: the same two keys still work with a proper
    // name.
    auto liked = parsed<LikeItResponse>(call(like));
    ASSERT_FALSE(liked->hasError()) << liked->errorMessage().value_or("");
    ASSERT_FALSE(liked->imageId().empty());
    // UTF-8 spelt as bytes. The letter d after the accented e is written as \x64, because a plain
    // d is a hexadecimal digit and would be read as part of the escape before it.
    like["imagename"] = "Our Cath\xc3\xa9\x64rale \xe5\xa4\xa7\xe8\x81\x96\xe5\xa0\x82";
    auto renamed = parsed<LikeItResponse>(call(like));
    EXPECT_EQ(renamed->imageId(), liked->imageId())
        << "naming it again does not make a second tone";

    auto own =
        parsed<SubMenuItemResponse>(call({{"requestid", "5"}, {"refid", "2"}, {"wishlist", "0"}}));
    ASSERT_EQ(own->menuItems()->size(), 1u);
    // Only the newest name may be listed, with its characters of two and three bytes intact.
    EXPECT_EQ(own->menuItems()->front()->menuText(),
              "Our Cath\xc3\xa9\x64rale \xe5\xa4\xa7\xe8\x81\x96\xe5\xa0\x82");

    auto kept = parsed<DebitResponse>(
        call({{"requestid", "3"}, {"imageid", liked->imageId()}, {"type", "10"}}));
    EXPECT_FALSE(kept->hasError()) << kept->errorMessage().value_or("");

    auto tone = parsed<ToneResponse>(call({{"requestid", "2"},
                                           {"imageid", liked->imageId()},
                                           {"parentid", "-1"},
                                           {"extension", ".mid"},
                                           {"saving", "0"}}));
    ASSERT_FALSE(tone->hasError());
    // What is downloaded later is byte for byte the tone that was played back after the upload.
    EXPECT_EQ(tone->file()->string_view(), up->file()->string_view());

    // Somebody else's voice tone is nobody else's business.
    const std::string other = newSubscriber();
    // Asks for the tone with a valid id but another subscriber, so the refusal can only come from
    // the question of ownership.
    auto foreign = parsed<ToneResponse>(get({{"requestid", "2"},
                                             {"subscriberid", other},
                                             {"imageid", liked->imageId()},
                                             {"parentid", "-1"},
                                             {"extension", ".mid"}}));
    EXPECT_TRUE(foreign->hasError());
    // The other subscriber has both keys here. Knowing them must not be enough to name the
    // recording.
    auto stolen = parsed<LikeItResponse>(get({{"requestid", "135"},
                                              {"subscriberid", other},
                                              {"imageid", "1005"},
                                              {"tempfilekey", up->tempFileKey()},
                                              {"voicefilekey", up->voiceFileKey()},
                                              {"imagename", "Mine now"}}));
    EXPECT_TRUE(stolen->hasError());
    auto hearted = parsed<FavoriteEditResponse>(get({{"requestid", "137"},
                                                     {"subscriberid", other},
                                                     {"imageid", liked->imageId()},
                                                     {"favorite", "1"}}));
    EXPECT_TRUE(hearted->hasError()) << "nor among another's favourites";
    auto theirs = parsed<SubMenuItemResponse>(
        get({{"requestid", "5"}, {"subscriberid", other}, {"refid", "1"}, {"wishlist", "1"}}));
    // The refused attempt has left no entry behind in the other subscriber's list.
    EXPECT_TRUE(theirs->menuItems()->empty());
    auto mine = parsed<FavoriteEditResponse>(
        call({{"requestid", "137"}, {"imageid", liked->imageId()}, {"favorite", "1"}}));
    EXPECT_FALSE(mine->hasError()) << "its owner may keep it among the favourites";
}

// Refusals of three sorts: by content, by headers and by size. Each answer must still be a reply
// the client can parse, and an ordinary upload must work after all of them.
TEST_F(ServerRequests, BadUploadsAreRefusedAndTheConnectionLives) {
    struct Case {
        const char* what;
        std::string body;
        std::map<std::string, std::string> headers;
    } cases[] = {
        {"not a WAVE file", "ID3 this is not a recording", uploadHeaders(subscriber_, "1001")},
        {"a damaged WAVE file", "RIFF\x10\0\0\0WAVEjunkjunk", uploadHeaders(subscriber_, "1001")},
        {"empty", "", uploadHeaders(subscriber_, "1001")},
        {"unknown subscriber", recording(), uploadHeaders("42", "1001")},
        {"unknown theme", recording(), uploadHeaders(subscriber_, "31337")},
        {"second of two chunks", recording(),
         [&] {
             // The lambda is called on the spot and returns a changed copy of the good headers.
             // This one claims to be part two of two, which is refused because the recording has
             // to come in one piece.
             auto h = uploadHeaders(subscriber_, "1001");
             h["Seq"] = "2";
             h["total-chunks"] = "2";
             return h;
         }()},
        {"no theme", recording(),
         [&] {
             auto h = uploadHeaders(subscriber_, "1001");
             h.erase("themeid");
             return h;
         }()},
        {"not audio", recording(),
         [&] {
             auto h = uploadHeaders(subscriber_, "1001");
             h["content-type"] = "text/plain";
             return h;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = parsed<ToneUploadResponse>(upload(c.body, c.headers));
        EXPECT_TRUE(reply->hasError());
        EXPECT_FALSE(reply->errorMessage().value_or("").empty());
        // Without a key the client has nothing to name, so a refused recording cannot be turned
        // into a tone.
        EXPECT_TRUE(reply->voiceFileKey().empty());
    }
    // Beyond the limit: refused from its Content-Length with 413, saying so.
    httplib::Headers big;
    // Post takes the content type as an argument of its own, so it is left out here. Otherwise the
    // header would be sent twice.
    for (const auto& [k, v] : uploadHeaders(subscriber_, "1001"))
        if (k != "content-type")
            big.emplace(k, v);
    // 44100 samples a second for 4 seconds are 176400 samples. The next line makes sure that this
    // is still more than the limit, should the limit ever be raised.
    const std::string tooLarge = recording(44100, 4.0);
    ASSERT_GT(tooLarge.size(), kUploadLimit);
    auto refused = client_->Post("/upload", big, tooLarge, "audio/wav");
    ASSERT_TRUE(refused);
    // This refusal uses an HTTP status, unlike the service's own errors, but its body is an upload
    // reply as well, so the client can show the reason.
    EXPECT_EQ(refused->status, 413);
    EXPECT_NE(
        parsed<ToneUploadResponse>(refused->body)->errorMessage().value_or("").find("too large"),
        std::string::npos)
        << refused->body;

    // A form upload, as a browser would send it.
    httplib::Headers form;
    for (const auto& [k, v] : uploadHeaders(subscriber_, "1001"))
        if (k != "content-type")
            form.emplace(k, v);
    auto res =
        client_->Post("/upload", form,
                      httplib::MultipartFormDataItems{{"file", recording(), "r.wav", "audio/wav"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The form reaches the service and is refused there, with status 200 and code 6, the code for
    // a body that is no usable recording. The parts of a form are not taken apart.
    EXPECT_EQ(parsed<ToneUploadResponse>(res->body)->errorCode(), 6) << res->body;

    EXPECT_FALSE(parsed<ToneUploadResponse>(upload(recording(), uploadHeaders(subscriber_, "1001")))
                     ->hasError());
}

// A float WAVE file: its samples as they are, NaN included.
std::string floatWave(const std::vector<float>& samples) {
    // WAVE numbers have their lowest byte first: 0x1234 becomes 34 12. put32 sends the lower half
    // before the upper one for the same reason.
    auto put16 = [](std::string& s, unsigned v) {
        s.push_back(static_cast<char>(v & 0xff));
        s.push_back(static_cast<char>(v >> 8));
    };
    auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v & 0xffff);
        put16(s, v >> 16);
    };
    std::string w = "RIFF";
    // The size counts everything after its own field: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the head of the data chunk make 36, and each sample adds 4. For 800 samples that
    // is 3236.
    put32(w, static_cast<std::uint32_t>(36 + samples.size() * 4));
    w += "WAVEfmt ";
    put32(w, 16);
    put16(w, 3); // IEEE float
    // One channel, 8000 samples a second. The two fields that follow the rate derive from it: 4
    // bytes per frame and 8000 x 4 = 32000 bytes per second.
    put16(w, 1);
    put32(w, 8000);
    put32(w, 32000);
    put16(w, 4);
    put16(w, 32);
    w += "data";
    put32(w, static_cast<std::uint32_t>(samples.size() * 4));
    for (float f : samples) {
        std::uint32_t bits;
        // Copies the bit pattern as it is, so that a NaN reaches the file unchanged. memcpy is
        // also the permitted way to look at a float as an integer.
        std::memcpy(&bits, &f, 4);
        put32(w, bits);
    }
    return w;
}

// First recordings whose headers or samples are not what they claim, then the limit on stored
// recordings per subscriber, then the sweep that makes room again. The counts build on each other,
// so an upload added anywhere changes the numbers below it.
TEST_F(ServerRequests, UploadsAreCheckedAgainstTheirBytesAndBoundedPerSubscriber) {
    const std::string good = recording();
    // Overwrites bytes in a good file without moving the rest. In the plain 44-byte header the
    // frame size is at offset 32 and the data size at 40. The callers give the length of their
    // bytes, because a zero byte would otherwise end the string.
    auto patched = [&](std::size_t at, std::string bytes) {
        std::string w = good;
        w.replace(at, bytes.size(), bytes);
        return w;
    };
    // 800 samples with a single bad one in the middle, so that checking only the first few would
    // not find it.
    std::vector<float> nan(800, 0.1f);
    nan[400] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> infinite(800, 0.1f);
    infinite[10] = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"data size 0xFFFFFFFF", patched(40, std::string("\xff\xff\xff\xff", 4))},
        {"data size beyond the bytes that came", good.substr(0, good.size() - 100)},
        {"block align 0", patched(32, std::string("\0\0", 2))},
        {"block align of stereo in a mono file", patched(32, std::string("\x04\0", 2))},
        {"a NaN sample", floatWave(nan)},
        {"an infinite sample", floatWave(infinite)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = parsed<ToneUploadResponse>(upload(c.body, uploadHeaders(subscriber_, "1005")));
        // Code 6 is the refusal of the recording itself, as opposed to 2 for the headers or 5 for
        // the quota.
        EXPECT_EQ(reply->errorCode(), 6) << reply->errorMessage().value_or("");
    }
    EXPECT_FALSE(parsed<ToneUploadResponse>(upload(floatWave(std::vector<float>(800, 0.1f)),
                                                   uploadHeaders(subscriber_, "1005")))
                     ->hasError())
        << "finite float samples are a recording";
    // Only the one good upload is stored. The refused ones must neither take up room nor count
    // towards the quota.
    EXPECT_EQ(db_->uploadCount(subscriber_), 1);

    // The quota counts what is stored; beyond it nothing more is, until the sweep.
    for (std::size_t i = 1; i < kRecordingQuota; ++i)
        ASSERT_FALSE(parsed<ToneUploadResponse>(upload(good, uploadHeaders(subscriber_, "1005")))
                         ->hasError());
    // The loop above starts at 1 because the float recording already counts. This is therefore the
    // first upload beyond the quota.
    auto over = parsed<ToneUploadResponse>(upload(good, uploadHeaders(subscriber_, "1005")));
    EXPECT_EQ(over->errorCode(), 5);
    EXPECT_NE(over->errorMessage().value_or("").find("recordings"), std::string::npos);
    // The count stays at the quota exactly, so the refusal came before anything was stored.
    EXPECT_EQ(db_->uploadCount(subscriber_), static_cast<std::int64_t>(kRecordingQuota));
    const std::string other = newSubscriber();
    EXPECT_FALSE(parsed<ToneUploadResponse>(upload(good, uploadHeaders(other, "1005")))->hasError())
        << "the quota is per subscriber";

    // One recording named, the others never: the sweep takes those once their day is over.
    auto kept = parsed<ToneUploadResponse>(upload(good, uploadHeaders(other, "1005")));
    // The second recording of this subscriber. It is given a name below, while the first stays
    // without one.
    ASSERT_FALSE(kept->hasError());
    auto liked = parsed<LikeItResponse>(get({{"requestid", "135"},
                                             {"subscriberid", other},
                                             {"imageid", "1005"},
                                             {"tempfilekey", kept->tempFileKey()},
                                             {"voicefilekey", kept->voiceFileKey()},
                                             {"imagename", "Kept"}}));
    ASSERT_FALSE(liked->hasError());
    // The argument is the moment before which an unnamed upload counts as old. An hour ago spares
    // everything made in this test.
    EXPECT_EQ(db_->sweepUploads(::time(nullptr) - 3600), 0) << "nothing is a day old yet";
    // One second into the future makes every upload old. Removed are the full quota of the first
    // subscriber and the one unnamed recording of the other, hence the 1. The named recording is
    // not counted.
    EXPECT_EQ(db_->sweepUploads(::time(nullptr) + 1),
              static_cast<std::int64_t>(kRecordingQuota) + 1);
    EXPECT_EQ(db_->uploadCount(subscriber_), 0);
    EXPECT_EQ(db_->uploadCount(other), 1);
    EXPECT_TRUE(db_->voiceTone(std::stoi(liked->imageId()))) << "a named one stays";
    // After the sweep the first subscriber, who was refused before, can upload again.
    EXPECT_FALSE(
        parsed<ToneUploadResponse>(upload(good, uploadHeaders(subscriber_, "1005")))->hasError());
}

// Looks at the answers given before a request reaches the service: 404 for a path that does not
// exist, 405 for a path that exists but not with this method.
TEST_F(ServerRequests, TheTransportAnswersWhatIsNotARequestOfTheService) {
    struct Case {
        const char* method;
        const char* path;
        int status;
    } cases[] = {
        {"GET", "/nowhere", 404},
        {"POST", "/catalogue?requestid=0", 405},
        {"DELETE", "/upload", 405},
        {"GET", "/upload", 405},
        {"GET", "/?requestid=69&id=1", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        // The request is built by hand, because a DELETE and a GET then go through the same code.
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        auto res = client_->send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
    }
    // The query is percent-decoded; a stray % stays as it came.
    auto feedback = parsed<SubmitSurveyResponse>(
        client_
            ->Get("/catalogue?requestid=10&id=1&subscriberid=" + subscriber_ +
                  "&feedback=Two%20words%20%26%3D%7C%ZZ")
            ->body);
    ASSERT_FALSE(feedback->hasError()) << feedback->errorMessage().value_or("");
    // %20 has become a space, %26 an ampersand, %3D an equals sign and %7C a vertical bar. The
    // decoded ampersand did not split the parameter, so the query was divided before it was
    // decoded. %ZZ is no valid escape and stays.
    EXPECT_EQ(db_->feedbackTexts(subscriber_), std::vector<std::string>{"Two words &=|%ZZ"});
}

TEST_F(ServerRequests, CatalogueRequestsWithABodyAreRefusedUnread) {
    // 64 MiB announced and never sent: refused from the headers alone, so this returns at once
    // instead of waiting for the body (or holding it in memory).
    httplib::Headers headers{{"Content-Length", std::to_string(std::size_t(64) << 20)}};
    // Unlike the announced body, these 20 MiB are really there to be sent. The refusal has to
    // reach the client even though it has more to send than the server will take.
    std::string tooBig(std::size_t(20) << 20, 'x');
    auto res = client_->Get("/catalogue?requestid=0", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    auto post = client_->Post("/upload", tooBig, "audio/wav");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 413);
    // The server goes on serving.
    EXPECT_FALSE(parsed<InitialResponse>(get(startupParams(0)))->hasError());
}

// Calls the service directly, because over loopback every request would come from the same
// address. Here the caller's address is an argument.
TEST_F(ServerRequests, ReloadedLimitsTakeEffectAndKeepWhatWasSpent) {
    const auto first = startupParams(0);
    const ContentService::Params params(first.begin(), first.end());
    auto contact = [&](const std::string& from) {
        return service_->handle(params, from).errorCode;
    };
    // Starts from the limits in force and changes one, so that a reload does not alter the others
    // by accident.
    UsageLimits limits = service_->options().limits;
    limits.firstContactsPerAddressPerHour = 2;
    service_->reloadLimits(limits);
    EXPECT_EQ(contact("2001:db8:1:2::1"), 0);
    EXPECT_EQ(contact("2001:db8:1:2::99"), 0);
    // The first four groups, 2001:db8:1:2, are the same in all three addresses, and these 64 bits
    // are what is counted. After two contacts the limit is reached, code 7. The next line differs
    // in the fourth group and starts with a clean account.
    EXPECT_EQ(contact("2001:db8:1:2:ffff::1"), 7) << "one IPv6 /64 is one client";
    EXPECT_EQ(contact("2001:db8:1:3::1"), 0);
    // Without an address there is nothing to count by, so the limit does not apply.
    EXPECT_EQ(service_->handle(params).errorCode, 0) << "a caller that names no address";

    limits.firstContactsPerAddressPerHour = 3;
    service_->reloadLimits(limits);
    // Raising the limit from 2 to 3 does not hand out a new allowance: the address is still
    // refused right after the reload. Otherwise any reload would wipe the record of who has used
    // up what.
    EXPECT_EQ(contact("2001:db8:1:2::1"), 7) << "what the address spent is kept";
    limits.firstContactsPerAddressPerHour = 0;
    service_->reloadLimits(limits);
    EXPECT_EQ(contact("2001:db8:1:2::1"), 0) << "0 lifts the limit";
}

// Checks the mail file that a gift produces, then a gift to a phone number, and then recipients
// and senders that must be refused without leaving a file.
TEST_F(ServerRequests, GiftsAreWrittenToTheOutbox) {
    auto gift = parsed<GiftResponse>(call({{"requestid", "136"},
                                           {"imageid", "1001"},
                                           {"from", "Ann \"A\" Smith"},
                                           {"to", "bob@example.com|0|"},
                                           {"msg", "For your phone"},
                                           {"fordownload", "true"}}));
    ASSERT_FALSE(gift->hasError()) << gift->errorMessage().value_or("");
    EXPECT_FALSE(gift->giftId().empty());
    EXPECT_NE(gift->text().find("bob@example.com"), std::string::npos);
    auto files = outboxFiles(dir_ / "outbox");
    ASSERT_EQ(files.size(), 1u);
    const std::string mail = readFile(files.front());
    // Inside a quoted name RFC 5322 wants a quotation mark preceded by a backslash. Without it the
    // name would end early and the header would be malformed.
    EXPECT_NE(mail.find("From: \"Ann \\\"A\\\" Smith via Quilloras\" <"), std::string::npos)
        << mail.substr(0, 400);
    EXPECT_NE(mail.find("\r\nTo: <bob@example.com>\r\n"), std::string::npos);
    EXPECT_NE(mail.find("\r\nSubject: "), std::string::npos);
    EXPECT_NE(mail.find("\r\nDate: "), std::string::npos);
    EXPECT_NE(mail.find("For your phone"), std::string::npos);
    EXPECT_NE(mail.find("filename=\"1001.mp3\""), std::string::npos);
    // RFC 5322: CRLF line ends only, no line beyond 998 characters.
    std::size_t lineStart = 0, longest = 0;
    // Goes through the mail once, measuring from one line feed to the next. The measured length
    // includes the carriage return, so the 998 characters allowed come out as 999.
    for (std::size_t i = 0; i < mail.size(); ++i) {
        if (mail[i] != '\n')
            continue;
        EXPECT_TRUE(i > 0 && mail[i - 1] == '\r') << "bare line feed at " << i;
        longest = std::max(longest, i - lineStart);
        lineStart = i + 1;
    }
    EXPECT_LE(longest, 999u);

    auto phone = parsed<GiftResponse>(call({{"requestid", "136"},
                                            {"imageid", "2001"},
                                            {"from", "Ann"},
                                            {"to", "555-123-4567|3|"},
                                            {"msg", ""},
                                            {"fordownload", "true"}}));
    ASSERT_FALSE(phone->hasError()) << phone->errorMessage().value_or("");
    EXPECT_NE(phone->text().find("555-123-4567"), std::string::npos);
    // A gift to a phone also goes through the outbox, and both gifts are recorded in the database.
    EXPECT_EQ(outboxFiles(dir_ / "outbox").size(), 2u);
    EXPECT_EQ(db_->gifts(subscriber_).size(), 2u);

    // Recipients that must be refused: no address, a number that is too short, an unknown kind, a
    // line break that would smuggle another header into the mail, a missing kind, and two
    // recipients run together.
    for (const char* to :
         {"nonsense|0|", "12|3|", "bob@example.com|5|",
          "bob@example.com\r\nBcc: eve@example.com|0|", "bob@example.com", "555 123|3|x@|0|"}) {
        SCOPED_TRACE(to);
        auto refused = parsed<GiftResponse>(call({{"requestid", "136"},
                                                  {"imageid", "1001"},
                                                  {"from", "Ann"},
                                                  {"to", to},
                                                  {"msg", ""},
                                                  {"fordownload", "true"}}));
        EXPECT_TRUE(refused->hasError());
    }
    // The sender's name ends up in a header too, so a line break in it is just as dangerous and is
    // refused in the same way.
    auto injectedSender = parsed<GiftResponse>(call({{"requestid", "136"},
                                                     {"imageid", "1001"},
                                                     {"from", "Ann\r\nBcc: eve@example.com"},
                                                     {"to", "bob@example.com|0|"},
                                                     {"msg", ""}}));
    EXPECT_TRUE(injectedSender->hasError());
    EXPECT_EQ(outboxFiles(dir_ / "outbox").size(), 2u) << "nothing refused reached the outbox";
}

TEST_F(ServerRequests, APictureSentToAFriendCarriesItsPersonalText) {
    // What each gift of the picture attaches, in the mail's own encoding.
    auto sentAttachment = [&](const Params& extra) -> std::string {
        Params gift{{"requestid", "136"},
                    {"imageid", "2001"},
                    {"from", "Me"},
                    {"to", "ann@example.net|0|"},
                    {"fordownload", "true"}};
        // insert adds parameters but does not replace those already set, so the extra ones can
        // only be new.
        gift.insert(extra.begin(), extra.end());
        const auto before = outboxFiles(dir_ / "outbox");
        auto reply = parsed<GiftResponse>(call(gift));
        EXPECT_FALSE(reply->hasError()) << reply->errorMessage().value_or("");
        std::vector<std::filesystem::path> added;
        for (const auto& f : outboxFiles(dir_ / "outbox"))
            if (std::find(before.begin(), before.end(), f) == before.end())
                added.push_back(f);
        if (added.size() != 1)
            return {};
        const std::string mail = readFile(added.front());
        const std::string marker = "Content-Transfer-Encoding: base64\r\n\r\n";
        const auto start = mail.find(marker);
        if (start == std::string::npos)
            return {};
        // The part ends at the dashes of the next boundary. Base64 has no dash among its
        // characters, so the first pair found cannot belong to the data.
        const auto end = mail.find("--", start + marker.size());
        return mail.substr(start + marker.size(), end - start - marker.size());
    };
    const std::string plain = sentAttachment({});
    const std::string personal = sentAttachment({{"rendertext", "Hi Ann"}});
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(personal, plain) << "the friend gets the picture without the text";

    // The friend gets the picture the user saves from the same preview.
    auto saved = parsed<ImageResponse>(call({{"requestid", "2"},
                                             {"imageid", "2001"},
                                             {"extension", ".jpg"},
                                             {"rendertext", "Hi Ann"},
                                             {"saving", "1"}}));
    ASSERT_FALSE(saved->hasError()) << saved->errorMessage().value_or("");
    ASSERT_TRUE(saved->file());
    // Encodes the picture that the user would save, a JPEG with the same text, in the way the mail
    // does. Equal texts mean equal pictures, down to the byte.
    EXPECT_EQ(personal, Mail::base64(std::string(saved->file()->string_view())));

    // The text obeys the rules of a personal text on a picture.
    auto tooLong = parsed<GiftResponse>(call({{"requestid", "136"},
                                              {"imageid", "2001"},
                                              {"from", "Me"},
                                              {"to", "ann@example.net|0|"},
                                              {"rendertext", std::string(41, 'x')}}));
    // 41 characters are too many here just as they are in a request for the picture itself.
    EXPECT_TRUE(tooLong->hasError());
}

namespace {

// A row reduced to its command and its text. With the defaulted comparison whole pages can be
// checked with a single EXPECT_EQ, including the order.
struct Entry {
    int commandID;
    std::string text;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const SubMenuItemResponse& page) {
    std::vector<Entry> out;
    // A page without a list gives an empty result, the same as a page whose list is empty.
    if (page.menuItems())
        for (const auto& item : *page.menuItems())
            out.push_back({item->commandID(), item->menuText()});
    return out;
}

} // namespace

// Checks the order of the hits, the forgiving comparison of letters and the paging over a large
// result. The start index counts hits and not pages.
TEST_F(ServerRequests, SearchIsAnnouncedAndPagesTonesAndPicturesTogether) {
    auto startup = parsed<InitialResponse>(call({{"requestid", "1"}}));
    ASSERT_FALSE(startup->hasError());
    EXPECT_EQ(startup->properties().at("searchRequestId"), "138");

    auto search = [&](const std::string& text, int start) {
        return parsed<SearchResponse>(call(
            {{"requestid", "138"}, {"searchtext", text}, {"startindex", std::to_string(start)}}));
    };
    // Titles first, then a description: tones and pictures in one list, each in its own kind.
    auto morning = search("MORNING", 0);
    ASSERT_FALSE(morning->hasError()) << morning->errorMessage().value_or("");
    // The mixed type tells the client to decide for each row by its command whether it is a tone,
    // 200, or a picture, 314.
    EXPECT_EQ(morning->menuType(), SearchResponse::kMixedMenuType);
    // The search text is in capitals and still finds the titles, so case does not matter. The
    // picture comes last although its id and kind play no part in that: its title does not hold
    // the word.
    EXPECT_EQ(entries(*morning),
              (std::vector<Entry>{{200, "Morning Bells"},
                                  {200, "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"},
                                  {314, "Sunrise"}}));
    EXPECT_EQ(morning->maxIndex(), 3);
    EXPECT_EQ(morning->rowHeight(), 60.0f);
    auto tone = std::dynamic_pointer_cast<ToneMenuItem>(morning->menuItems()->at(0));
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->referenceString(), "1001");
    auto picture = std::dynamic_pointer_cast<ImageMenuItem>(morning->menuItems()->at(2));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->imageID(), "2001");
    EXPECT_EQ(picture->opCode(), 1);
    EXPECT_TRUE(ImageCodec::decodePng(picture->imageData().string_view())) << "its thumbnail";

    // The search text has a plain e where the title has one with a diaeresis, so accents are
    // ignored as well.
    EXPECT_EQ(entries(*search("zoe", 0)), (std::vector<Entry>{{200, "Zo\u00eb's Lullaby"}}));
    EXPECT_TRUE(search("xylophone", 0)->menuItems()->empty());
    EXPECT_TRUE(search("", 0)->menuItems()->empty());
    // The text would close a quoted phrase and add an operator if it were put into a search
    // expression as it is. It must not cause an error.
    EXPECT_FALSE(search("\")) OR (\"", 0)->hasError()) << "search syntax is only text";

    // The generated categories: a page at a time by start index, to the end.
    auto first = search("scale", 0);
    // 10000 generated tones and 2000 generated pictures match. Each page brings 12 of them and
    // repeats the total.
    EXPECT_EQ(first->maxIndex(), 12000);
    EXPECT_EQ(first->currIndex(), 0);
    ASSERT_EQ(first->menuItems()->size(), 12u);
    EXPECT_EQ(first->menuItems()->front()->menuText(), "Scale tone 1");
    auto second = search("scale", 12);
    EXPECT_EQ(second->currIndex(), 12);
    // Index 12 is the thirteenth hit, so the second page follows the first without a gap or a
    // repeated row.
    EXPECT_EQ(second->menuItems()->front()->menuText(), "Scale tone 13");
    auto last = search("scale", 11995);
    EXPECT_EQ(last->currIndex(), 11995);
    // From 11995 to the end there are 5 hits left of the 12000, and the very last is a picture,
    // since the pictures follow the tones here.
    EXPECT_EQ(entries(*last).size(), 5u);
    EXPECT_EQ(entries(*last).back(), (Entry{314, "Scale picture 2000"}));
    auto beyond = search("scale", 50000);
    EXPECT_FALSE(beyond->hasError());
    EXPECT_TRUE(beyond->menuItems()->empty());
    EXPECT_EQ(beyond->maxIndex(), 12000);
}

// A client that knows nothing of the extensions must not meet any trace of them: no property, no
// menu row and no reply other than an error.
TEST_F(ServerRequests, AServerWithoutExtensionsNeitherAnnouncesNorServesSearch) {
    std::string error;
    auto loaded = Catalogue::load(QUILLORAS_DEMO_CATALOGUE_DIR, true);
    ASSERT_TRUE(loaded) << loaded.error();
    auto catalogue = *loaded;
    ContentService::Options options;
    options.outbox = dir_ / "outbox";
    options.announceFavoriteEdit = false;
    options.announceSearch = false;
    // A second service over the same database, so the fixture's subscriber is known to it. It is
    // called directly and needs no server of its own.
    ContentService plain(catalogue, *db_, options);

    auto startup = parsed<InitialResponse>(
        plain.handle({{"requestid", "1"}, {"subscriberid", subscriber_}}).body);
    ASSERT_FALSE(startup->hasError());
    EXPECT_FALSE(startup->properties().count("searchRequestId"));
    EXPECT_FALSE(startup->properties().count("favoriteEditRequestId"));
    for (const auto& item : *startup->rootMenuItems())
        EXPECT_NE(item->commandID(), SearchMenuItem::getCommandID())
            << "no search on the main menu";

    const auto reply = plain.handle(
        {{"requestid", "138"}, {"subscriberid", subscriber_}, {"searchtext", "bells"}});
    // The same code as for a request id that does not exist, so the server treats search as
    // unknown and not as switched off.
    EXPECT_EQ(reply.errorCode, 2);
    EXPECT_NE(parsed<Response>(reply.body)->errorMessage().value_or("").find("request id 138"),
              std::string::npos);
}

// The access log's tags are SipHash-2-4 of the id: the reference vectors (key 00..0f, message
// 00..n-1) with the key file's two words read big-endian and the tag the hash's first 12 digits.
TEST_F(ServerRequests, SubscriberTagsAreSipHashOfTheKeyFile) {
    ContentServer server(*service_);
    // The key file may have spaces, a line feed and capital digits. Read big-endian, its first
    // word is 0x0706050403020100, which is what SipHash reads from the key bytes 00 to 07. Hence
    // the reversed look of the digits.
    ASSERT_TRUE(server.setTagKey(" 07060504030201000F0E0D0C0B0A0908\n"));
    // The lengths lie around the edges of the 8-byte blocks that SipHash works in: 7 and 15 are
    // one short of a full block, 8 fills one exactly, and 63 needs many.
    const struct {
        int length;
        const char* tag;
    } vectors[] = {{1, "74f839c593dc"}, {2, "0d6c8009d9a9"}, {3, "85676696d7fb"},
                   {7, "ab0200f58b01"}, {8, "93f5f5799a93"}, {15, "a129ca6149be"},
                   {63, "958a324ceb06"}};
    for (const auto& v : vectors) {
        // Builds the message of the reference vectors: for length 3 the bytes 00, 01, 02. The
        // first byte is zero, so the tag must not stop at a zero as with a C string.
        std::string message;
        for (int i = 0; i < v.length; ++i)
            message.push_back(static_cast<char>(i));
        EXPECT_EQ(server.subscriberTag(message), v.tag) << v.length;
    }
    EXPECT_EQ(server.subscriberTag(""), "-");
    // A key must have exactly 32 hexadecimal digits. Tried are half the length, a last character
    // that is no digit, and one digit too many.
    for (const char* bad : {"0706050403020100", "07060504030201000f0e0d0c0b0a090g",
                            "07060504030201000f0e0d0c0b0a09080", ""})
        EXPECT_FALSE(server.setTagKey(bad)) << bad;
    // The same tag as for length 1 above, so the failed calls have not touched the key in use. The
    // string is built with an explicit length because its one byte is a zero.
    EXPECT_EQ(server.subscriberTag(std::string(1, '\0')), "74f839c593dc")
        << "a bad key keeps the key";
}
