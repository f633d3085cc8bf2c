/*
 * Reads menu records from separator-delimited replies and checks which item class and values come
 * out, then checks how items fill a table row. Most cases build a stream with ResponseWriter, hand
 * it to a ResponseParser and let a static reader of the item class take records from it. Records
 * carry no length of their own, so a reader that takes one field too many or too few shifts
 * whatever follows. A closing "after" text, read from the same parser, therefore proves that
 * exactly the right fields were consumed. Other cases cover counts and nesting far beyond what the
 * data holds or the reader accepts.
 */
#include "ClientSubMenuItem.h"
#include "FavoriteMenuItem.h"
#include "FeedbackMenuItem.h"
#include "ImageMenuItem.h"
#include "MyQuillorasMenuItem.h"
#include "ResponseParser.h"
#include "SearchMenuItem.h"
#include "ServerSubMenuItem.h"
#include "SurveyMenuItem.h"
#include "TextDisplayMenuItem.h"
#include "TickerMenuItem.h"
#include "ToneMenuItem.h"

#include "ProtocolTestSupport.h"
#include "TableViewCell.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

/// A cell that keeps what it was given.
class RecordingCell : public TableViewCell {
  public:
    const std::string& reuseIdentifier() const override { return id_; }
    void setText(const std::string& text) override { text_ = text; }
    std::string text() const override { return text_; }
    // Named images and encoded bytes end up in the same string, so a prefix keeps them apart:
    // bytes "png" give "data:png", while a name would give "named:png".
    void setRowImageNamed(const std::string& name) override { rowImage = "named:" + name; }
    void setRowImageData(std::span<const std::uint8_t> encoded) override {
        rowImage = "data:" + std::string(encoded.begin(), encoded.end());
    }
    void clearRowImage() override { rowImage.clear(); }
    void setAccessoryImageNamed(const std::string& name) override { accessory = name; }
    void clearAccessory() override { accessory.clear(); }

    // The texts start as "stale", like a cell that still shows an earlier row. An expected empty
    // value is then met only if the item really cleared the field, not if it merely left it alone.
    std::string rowImage = "stale";
    std::string accessory = "stale";

  private:
    std::string id_ = "cell";
    std::string text_ = "stale";
};

using MenuItemReaders = ProtocolTest;

// Throws on a wrong class or a null item, so a failed cast ends the test instead of being
// dereferenced. The returned reference points into the object owned by the shared_ptr, so that
// item must stay alive while the reference is used.
template <typename T> const T& as(const std::shared_ptr<MenuItem>& item) {
    auto* typed = dynamic_cast<const T*>(item.get());
    if (!typed) // reported by GoogleTest as a failure of the running test
        throw std::runtime_error(std::string("unexpected item ") +
                                 (item ? item->className() : "null"));
    return *typed;
}

TEST_F(MenuItemReaders, EveryCommandTypeFromItsRecord) {
    ResponseWriter w;
    // The list begins with its record count. Each record then starts with type, a text and the
    // menu text, followed by fields that depend on the type.
    w.integer(9);
    w.integer(1).string("ignored, whatever it holds").string("Ringtones").integer(12);
    w.integer(2).string("x").string("also ignored").string("Search").integer(3);
    w.integer(4).string("").string("Favourites").integer(4);
    w.integer(5).string("").string("Help").string("<b>Hi</b> <vers>");
    w.integer(7).string("").string("Survey").integer(70);
    // The numbers differ from one another (80, 1, 2, 140), so two fields read in the wrong order
    // make an expectation below fail.
    w.integer(8)
        .string("")
        .string("Feedback")
        .integer(80)
        .integer(1)
        .integer(2)
        .integer(140)
        .string("Tell us");
    // A type 13 record contains a whole list of its own: count 1, then a type 1 record titled
    // "Inner" with cartridge 5. The inner record doesn't count towards the outer nine.
    w.integer(13)
        .string("more")
        .string("More")
        .integer(1)
        .integer(1)
        .string("")
        .string("Inner")
        .integer(5);
    w.integer(57).string("").string("Ticker").integer(0);
    w.integer(59).string("").string("Mine").integer(590);
    w.string("after");
    ResponseParser parser(w.str());
    auto list = MenuItem::menuItemsFromParser(parser);
    // Fatal on a wrong size, because the lines below index up to element 8.
    ASSERT_EQ(list->size(), 9u);

    const auto& server = as<ServerSubMenuItem>((*list)[0]);
    EXPECT_EQ(server.commandID(), 1);
    EXPECT_EQ(server.menuText(), "Ringtones");
    EXPECT_EQ(server.cartridgeID(), 12);
    const auto& search = as<SearchMenuItem>((*list)[1]);
    EXPECT_EQ(search.commandID(), 2);
    EXPECT_EQ(search.menuText(), "Search");
    EXPECT_EQ(search.serverSendbackId(), 3);
    EXPECT_EQ(as<FavoriteMenuItem>((*list)[2]).serverSendbackId(), 4);
    EXPECT_EQ((*list)[2]->commandID(), 4);
    EXPECT_EQ(as<TextDisplayMenuItem>((*list)[3]).textToDisplay(), "<b>Hi</b> <vers>");
    EXPECT_EQ((*list)[3]->commandID(), 5);
    EXPECT_EQ(as<SurveyMenuItem>((*list)[4]).serverSendbackId(), 70);
    EXPECT_EQ((*list)[4]->commandID(), 7);
    const auto& feedback = as<FeedbackMenuItem>((*list)[5]);
    EXPECT_EQ(feedback.commandID(), 8);
    EXPECT_EQ(feedback.serverSendbackId(), 80);
    EXPECT_EQ(feedback.textEditType(), 1);
    EXPECT_EQ(feedback.minTextLength(), 2);
    EXPECT_EQ(feedback.maxTextLength(), 140);
    EXPECT_EQ(feedback.promptText(), "Tell us");
    const auto& client = as<ClientSubMenuItem>((*list)[6]);
    EXPECT_EQ(client.commandID(), 13);
    EXPECT_EQ(client.tag(), "more"); // what names the server's own submenus
    ASSERT_EQ(client.subMenu()->size(), 1u);
    EXPECT_EQ(as<ServerSubMenuItem>((*client.subMenu())[0]).cartridgeID(), 5);
    EXPECT_EQ((*list)[7]->commandID(), 57);
    EXPECT_EQ(as<MyQuillorasMenuItem>((*list)[8]).serverSendbackId(), 590);
    EXPECT_EQ((*list)[8]->commandID(), 59);
    EXPECT_EQ(parser.nextString(), "after");
}

// An unknown record uses up one of the announced count but adds nothing to the list, so a count of
// 2 gives one item here.
TEST_F(MenuItemReaders, UnknownTypesConsumeOnlyTypeAndText) {
    // 34, 200 and 314 do occur elsewhere as a ticker entry tag and as the command IDs of tones and
    // images, yet as a record type in a menu list they are unknown too.
    for (const std::int32_t type : {0, -1, 3, 6, 9, 12, 14, 56, 58, 60, 200, 314, 34}) {
        SCOPED_TRACE(type);
        // The nil warning has the same wording for all types, so a line left from the previous
        // round would satisfy the check for this one.
        log_.clear();
        auto& log = captureLog();
        ResponseWriter w;
        // Count 2: the unknown record, whose body is then read as the next record.
        w.integer(2).integer(type).string("ignored").integer(1).string("").string("Next").integer(
            8);
        w.string("after");
        ResponseParser parser(w.str());
        auto list = MenuItem::menuItemsFromParser(parser);
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(as<ServerSubMenuItem>((*list)[0]).menuText(), "Next");
        EXPECT_EQ(parser.nextString(), "after");
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "XXX WARNING - read unknown command type " + std::to_string(type)),
                  log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "Warning - read nil command!"), log.end());
        Log::setEnabled(false);
    }
}

TEST_F(MenuItemReaders, CountsThatReadNothing) {
    // Zero, a negative number and a text that is no number all give an empty list rather than
    // null, and the count field itself is still consumed.
    for (const char* stream : {"0|after|", "-3|after|", "x|after|"}) {
        SCOPED_TRACE(stream);
        ResponseParser parser{std::string(stream)};
        EXPECT_TRUE(MenuItem::menuItemsFromParser(parser)->empty());
        EXPECT_EQ(parser.nextString(), "after");
    }
}

TEST_F(MenuItemReaders, NestedClientSubmenus) {
    const int depth = 20;
    ResponseWriter w;
    // Each pass writes a list of one submenu and stops just where that submenu's own list must
    // begin, so the next pass, or the leaf after the loop, supplies it.
    for (int i = 0; i < depth; ++i)
        w.integer(1).integer(13).string("").string("level " + std::to_string(i));
    w.integer(1).integer(4).string("").string("Leaf").integer(44);
    w.string("after");
    ResponseParser parser(w.str());
    auto list = MenuItem::menuItemsFromParser(parser);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(list->size(), 1u);
        const auto& client = as<ClientSubMenuItem>((*list)[0]);
        EXPECT_EQ(client.menuText(), "level " + std::to_string(i));
        // Replacing list may release the item that client refers to, so client must not be used
        // after this line.
        list = client.subMenu();
    }
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(as<FavoriteMenuItem>((*list)[0]).serverSendbackId(), 44);
    EXPECT_EQ(parser.nextString(), "after");
}

// Nesting is followed down to kMaxNesting levels; beyond that the rest of the reply is given up.
// The bound keeps the depth of nested reads independent of the 200000 levels in the data.
TEST_F(MenuItemReaders, HostileNestingEndsTheReplyInsteadOfTheStack) {
    ResponseWriter w;
    for (int i = 0; i < 200000; ++i)
        w.integer(1).integer(13).string("").string("m");
    ResponseParser parser(w.str());
    auto list = MenuItem::menuItemsFromParser(parser);
    // The parser has to be at its end, otherwise the enclosing lists would go on reading records
    // from the middle of the abandoned nest.
    EXPECT_TRUE(parser.atEnd());
    int levels = 0;
    // The deepest submenu kept has an empty list, not a null one, which is what ends this walk.
    while (!list->empty()) {
        list = as<ClientSubMenuItem>((*list)[0]).subMenu();
        ++levels;
    }
    EXPECT_EQ(levels, MenuItem::kMaxNesting);
}

TEST_F(MenuItemReaders, TickerKeepsEntriesTagged34) {
    auto& log = captureLog();
    ResponseWriter w;
    // The count of 3 covers the entry with the wrong tag as well, so two entries remain.
    w.integer(57).string("").string("News").integer(3);
    w.integer(34).string("r1").string("logo").data("abc");
    // A tag other than 34 is skipped alone, without any fields after it. The next integer is then
    // read as the tag of the following entry.
    w.integer(35);
    // An entry without image data is still kept; only its imageData() is absent.
    w.integer(34).string("r2").string("empty").data(std::nullopt);
    w.string("after");
    ResponseParser parser(w.str());
    auto item = MenuItem::menuItemFromParser(parser);
    const auto& ticker = as<TickerMenuItem>(item);
    EXPECT_EQ(ticker.menuText(), "News");
    ASSERT_EQ(ticker.imageItems().size(), 2u);
    EXPECT_EQ(ticker.imageItems()[0].refId(), "r1");
    EXPECT_EQ(ticker.imageItems()[0].mImage().name(), "logo");
    ASSERT_TRUE(ticker.imageItems()[0].mImage().imageData());
    EXPECT_EQ(ticker.imageItems()[0].mImage().imageData()->string_view(), "abc");
    EXPECT_EQ(ticker.imageItems()[1].refId(), "r2");
    EXPECT_FALSE(ticker.imageItems()[1].mImage().imageData());
    EXPECT_EQ(parser.nextString(), "after");
    EXPECT_NE(std::find(log.begin(), log.end(), "Invalid Ticker Item"), log.end());
    EXPECT_EQ(TickerItem::getCommandID(), 34);
}

// These readers belong to one class each and expect no leading type. The command IDs 200 and 314
// therefore come from the classes, not from the stream.
TEST_F(MenuItemReaders, UntaggedToneAndImageRecords) {
    ResponseWriter w;
    // The stream has the reference before the title, whereas the ToneMenuItem constructor takes
    // the title first.
    w.integer(3).string("ref-1").string("Bells");
    w.string("id9").string("Sunset").integer(1).integer(0).bytes("");
    // The block is taken by its length of 5, not up to the next separator, so the "|" inside
    // "ab|cd" stays part of the data.
    w.string("id10").string("Sea").integer(0).integer(5).bytes("ab|cd");
    w.string("after");
    ResponseParser parser(w.str());

    auto tone = ToneMenuItem::menuItemFromParser(parser);
    EXPECT_EQ(tone->commandID(), 200);
    EXPECT_EQ(tone->itemTypeID(), 3);
    EXPECT_EQ(tone->referenceString(), "ref-1");
    EXPECT_EQ(tone->menuText(), "Bells");

    auto empty = ImageMenuItem::menuItemFromParser(parser);
    EXPECT_EQ(empty->commandID(), 314);
    EXPECT_EQ(empty->menuText(), "Sunset");
    EXPECT_EQ(empty->imageID(), "id9");
    EXPECT_EQ(empty->opCode(), 1);
    EXPECT_TRUE(empty->imageData().empty());

    auto sea = ImageMenuItem::menuItemFromParser(parser);
    EXPECT_EQ(sea->imageData().string_view(), "ab|cd");
    EXPECT_EQ(sea->imageLength(), 5);
    EXPECT_EQ(parser.nextString(), "after");
}

TEST_F(MenuItemReaders, CommandIdentifiersOfTheClasses) {
    EXPECT_EQ(ServerSubMenuItem::getCommandID(), 1);
    EXPECT_EQ(SearchMenuItem::getCommandID(), 2);
    EXPECT_EQ(FavoriteMenuItem::getCommandID(), 4);
    EXPECT_EQ(TextDisplayMenuItem::getCommandID(), 5);
    EXPECT_EQ(SurveyMenuItem::getCommandID(), 7);
    EXPECT_EQ(FeedbackMenuItem::getCommandID(), 8);
    EXPECT_EQ(ClientSubMenuItem::getCommandID(), 13);
    EXPECT_EQ(TickerMenuItem::getCommandID(), 57);
    EXPECT_EQ(MyQuillorasMenuItem::getCommandID(), 59);
    auto& log = captureLog();
    // Neither class offers a static identifier of its own: both calls return 0 and log a line,
    // hence the count of 2 below. An image object still answers 314 through commandID().
    EXPECT_EQ(MenuItem::getCommandID(), 0);
    EXPECT_EQ(ImageMenuItem::getCommandID(), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Subclass must implement getCommandID"), 2);
}

// A count of 2^31 - 1 in a short reply must cost what the reply holds, not what it claims.
TEST_F(MenuItemReaders, HugeCountsInShortReplies) {
    const std::string huge = "2147483647|";
    const auto start = std::chrono::steady_clock::now();
    {
        // One complete record follows the huge count: type 1, an empty text, "A" and cartridge 1.
        // Reading has to stop after it because the data is used up.
        ResponseParser parser(huge + "1||A|1|");
        auto list = MenuItem::menuItemsFromParser(parser);
        ASSERT_EQ(list->size(), 1u);
        // A small capacity shows that no room was reserved for the announced count.
        EXPECT_LT(list->capacity(), 16u);
    }
    {
        ResponseParser parser(huge + "a|b|0|0|");
        auto list = ImageMenuItem::menuItemsFromParser(parser);
        EXPECT_EQ(list->size(), 1u);
    }
    {
        // The same count inside a ticker, followed by a single entry tagged 34, which must be the
        // only one kept.
        ResponseParser parser("57||T|" + huge + "34|r|n|0|");
        auto item = MenuItem::menuItemFromParser(parser);
        EXPECT_EQ(as<TickerMenuItem>(item).imageItems().size(), 1u);
    }
    // Generous bound: reading 2^31 empty records would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A count larger than the data is no error: the records read so far are kept, and no empty items
// are added for the missing four.
TEST_F(MenuItemReaders, ListEndsWhenTheDataRunsOut) {
    ResponseWriter w;
    w.integer(5);
    w.integer(1).string("").string("Only").integer(1);
    ResponseParser parser(w.str());
    auto list = MenuItem::menuItemsFromParser(parser);
    EXPECT_EQ(list->size(), 1u);
}

TEST(MenuItemRows, EachClassFillsItsRow) {
    struct Row {
        std::shared_ptr<MenuItem> item;
        std::string text, accessory, rowImage;
    };
    // Tones get no arrow, a ticker shows "Unsupported" in place of its title, and an image without
    // bytes keeps its arrow but clears the row image.
    const Row rows[] = {
        {std::make_shared<ServerSubMenuItem>("Cat", 1), "Cat", "arrow.png", ""},
        {std::make_shared<ClientSubMenuItem>("Sub", nullptr), "Sub", "arrow.png", ""},
        {std::make_shared<FeedbackMenuItem>("Fb", 1, 0, 0, 0, "p"), "Fb", "arrow.png", ""},
        {std::make_shared<ToneMenuItem>("Bells", 0, "r"), "Bells", "", ""},
        {std::make_shared<TickerMenuItem>("News", std::vector<TickerItem>{}), "Unsupported", "",
         ""},
        {std::make_shared<ImageMenuItem>("i", "Sea", 0, 3, Bytes::copyOf("png")), "Sea",
         "arrow.png", "data:png"},
        {std::make_shared<ImageMenuItem>("i", "Blank", 0, 0, Bytes()), "Blank", "arrow.png", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item->className());
        RecordingCell cell;
        // The item must return the very cell it was given, so addresses are compared, not
        // contents.
        EXPECT_EQ(&row.item->getUITableViewCell(cell), &cell);
        EXPECT_EQ(cell.text(), row.text);
        EXPECT_EQ(cell.accessory, row.accessory);
        EXPECT_EQ(cell.rowImage, row.rowImage);
    }
}

} // namespace
