/*
 * Feeds hand-made replies to SubMenuItemResponse and checks what parse leaves in it. A reply
 * starts with an error code and a menu type, and the type decides how the rest is read: 1 is a
 * page of commands, 2 of pictures and 3 of tones. Several tests also check where the parser
 * stopped, since a wrong field count in one record would shift everything after it. For tone pages
 * they further check when the entries are made and how long they stay usable.
 */
#include "SubMenuItemResponse.h"

#include "ImageMenuItem.h"
#include "ToneMenuItem.h"

#include "ProtocolTestSupport.h"

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using SubMenuItemResponseTest = ProtocolTest;

TEST_F(SubMenuItemResponseTest, CommandPage) {
    ResponseWriter w;
    w.integer(0).integer(1);
    // The count 2 is followed by a type-1 record of four fields and a type-3 record of two. The
    // second gives no item, but its fields must still be consumed or the title would be read from
    // the wrong place.
    w.integer(2).integer(1).string("").string("Pop").integer(21).integer(3).string("");
    w.string("Ringtones").integer(99);
    SubMenuItemResponse reply(std::move(w).take());
    reply.parse();
    EXPECT_EQ(reply.menuType(), 1);
    ASSERT_TRUE(reply.menuItems());
    EXPECT_EQ(reply.menuItems()->size(), 1u); // the type-3 record reads as nothing
    EXPECT_EQ(reply.title(), "Ringtones");
    EXPECT_EQ(reply.somthing3(), 99);
    EXPECT_EQ(reply.maxIndex(), 0);
}

TEST_F(SubMenuItemResponseTest, EmptyCommandPage) {
    SubMenuItemResponse reply(std::string("0|1|0|Title|5|"));
    reply.parse();
    // A count of 0 gives an empty list, not a missing one.
    EXPECT_TRUE(reply.menuItems()->empty());
    EXPECT_EQ(reply.title(), "Title");
    EXPECT_EQ(reply.somthing3(), 5);
}

TEST_F(SubMenuItemResponseTest, PicturePage) {
    ResponseWriter w;
    w.integer(0).integer(2);
    // 20 and 57 become the current and the highest index, and the 30 after seven more integers the
    // row height. The text "ignored" must not turn up as a title.
    w.integer(9).string("ignored").integer(20).integer(57);
    for (int i = 0; i < 7; ++i)
        w.integer(100 + i);
    w.integer(30);
    w.integer(2);
    // The 4 is the length of the image that follows; its first byte is above 127, so signed
    // characters must do no harm.
    w.string("p1").string("Sunset").integer(1).integer(4).bytes("\x89PNG");
    w.string("p2").string("Sea").integer(0).integer(0).bytes("");
    w.string("after");
    SubMenuItemResponse reply(std::move(w).take());
    reply.parse();
    EXPECT_EQ(reply.menuType(), 2);
    EXPECT_EQ(reply.currIndex(), 20);
    EXPECT_EQ(reply.maxIndex(), 57);
    EXPECT_FLOAT_EQ(reply.rowHeight(), 30.0f);
    EXPECT_FALSE(reply.title());
    ASSERT_EQ(reply.menuItems()->size(), 2u);
    auto* first = dynamic_cast<ImageMenuItem*>((*reply.menuItems())[0].get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->imageName(), "Sunset");
    EXPECT_EQ(first->imageData().string_view(), "\x89PNG");
    // Reading on gives the next text, so parse stopped exactly after the last image, which has
    // length 0.
    EXPECT_EQ(reply.parser().nextString(), "after");
}

TEST_F(SubMenuItemResponseTest, TonePage) {
    ResponseWriter w;
    w.integer(0).integer(3).integer(44).string("Classics");
    for (int i = 0; i < 4; ++i)
        w.integer(i);
    // Two tones of three fields each: type, reference, title.
    w.integer(2).integer(1).string("r1").string("Bells").integer(2).string("r2").string("Horn");
    SubMenuItemResponse reply(std::move(w).take());
    reply.parse();
    EXPECT_EQ(reply.cartridgeId(), 44);
    EXPECT_EQ(reply.title(), "Classics");
    EXPECT_EQ(reply.maxIndex(), 0);
    ASSERT_EQ(reply.menuItems()->size(), 2u);
    auto* horn = dynamic_cast<ToneMenuItem*>((*reply.menuItems())[1].get());
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(horn->referenceString(), "r2");
    EXPECT_EQ(horn->menuText(), "Horn");
    // The command id is not in the reply; tones share a fixed one.
    EXPECT_EQ(horn->commandID(), 200);

    SubMenuItemResponse none(std::string("0|3|44|T|0|0|0|0|0|"));
    none.parse();
    EXPECT_TRUE(none.menuItems()->empty());
    EXPECT_EQ(none.cartridgeId(), 44);
}

// A tone page keeps its tones as records in the reply's bytes until they are asked for: the
// entries must stay readable after the reply and its buffer are gone, and a copy of an entry
// must not depend on them.
TEST_F(SubMenuItemResponseTest, TonesOutliveTheirReplyAndCopiesStandAlone) {
    ResponseWriter w;
    w.integer(0).integer(3).integer(44).string("Classics").integer(0).integer(0).integer(0).integer(0);
    w.integer(3);
    for (int i = 0; i < 3; ++i)
        w.integer(i).string("reference-number-" + std::to_string(i)).string("A rather long tone title " + std::to_string(i));
    std::shared_ptr<MenuItemList> list;
    std::optional<ToneMenuItem> copy;
    {
        // The test keeps no handle of its own on the buffer, so after this block the bytes live
        // only as long as the list or its entries hold them.
        SubMenuItemResponse reply(std::make_shared<const std::string>(std::move(w).take()));
        reply.parse();
        list = reply.menuItems();
        // The entry itself is copied, not the pointer to it.
        copy = *std::dynamic_pointer_cast<ToneMenuItem>((*list)[2]);
    }
    ASSERT_EQ(list->size(), 3u);
    // This entry is first asked for after the reply is gone, so it has to be made from bytes that
    // the list kept.
    auto first = std::dynamic_pointer_cast<ToneMenuItem>((*list)[0]);
    EXPECT_EQ(first->menuText(), "A rather long tone title 0");
    EXPECT_EQ(first->referenceString(), "reference-number-0");
    first->setMenuText("Renamed");
    EXPECT_EQ(first->menuText(), "Renamed");
    // Only the copy is left now. If its texts still pointed into the reply's bytes, the checks
    // below would read freed memory.
    list.reset();
    first.reset();
    EXPECT_EQ(copy->menuText(), "A rather long tone title 2");
    EXPECT_EQ(copy->referenceString(), "reference-number-2");
    EXPECT_EQ(copy->itemTypeID(), 2);
}

// The page's records must give the very values a reader of the same bytes field by field gets,
// also where a record is cut short by the end of the data or has empty fields.
TEST_F(SubMenuItemResponseTest, TonePageRecordsReadLikeTheFields) {
    const std::string header = "0|3|44|T|0|0|0|0|";
    const char* bodies[] = {
        "2|1|r1|One|2|r2|Two|",
        "2|1|r1|One|2|r2|Two",        // the last title runs to the end
        "2|1|r1|One|2|r2",            // the last tone has no title
        "2|1|r1|One|2|",              // nor a reference
        "3|1||Bells|0|r||7|||",       // empty fields
        "1| 12|r\xc3\xa9\x66|Caf\xc3\xa9 \xe2\x99\xab|", // a space, bytes above 127
        "1|x|reference-longer-than-fifteen|A title well beyond fifteen characters|",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const std::string stream = header + body;
        SubMenuItemResponse reply{stream};
        reply.parse();
        ASSERT_TRUE(reply.menuItems());
        ResponseParser fields(stream);
        // Nine fields come before the first record: eight in the header and the count that starts
        // each body. The title "T" is skipped with nextInteger too, as only the position matters.
        for (int i = 0; i < 9; ++i)
            fields.nextInteger();
        std::size_t read = 0;
        for (const auto& entry : *reply.menuItems()) {
            // The reference reader moves forward by one record per turn, so the list has to be
            // walked in order.
            const ToneMenuItem expected = ToneMenuItem::readFromParser(fields);
            auto* tone = dynamic_cast<ToneMenuItem*>(entry.get());
            ASSERT_NE(tone, nullptr);
            EXPECT_EQ(tone->itemTypeID(), expected.itemTypeID()) << read;
            EXPECT_EQ(tone->referenceString(), expected.referenceString()) << read;
            EXPECT_EQ(tone->menuText(), expected.menuText()) << read;
            EXPECT_EQ(tone->commandID(), ToneMenuItem::kCommandID);
            ++read;
        }
        EXPECT_EQ(read, reply.menuItems()->size());
        // An empty list would pass the loop and the count above without comparing anything.
        EXPECT_GE(read, 1u);
        // Both readers must end at the same place, also when the data stops in the middle of a
        // record.
        EXPECT_EQ(reply.parser().pos(), fields.pos());
    }
}

// A parsed tone page makes no entry; each one is made when first asked for, stays the same
// object after, and is one object whichever thread asks first.
TEST_F(SubMenuItemResponseTest, TonePageMakesEachEntryOnceWhenAsked) {
    ResponseWriter w;
    w.integer(0).integer(3).integer(44).string("Many").integer(0).integer(0).integer(0).integer(0);
    w.integer(1000);
    for (int i = 0; i < 1000; ++i)
        w.integer(i % 3).string("r" + std::to_string(i)).string("Tone " + std::to_string(i));
    SubMenuItemResponse reply(std::move(w).take());
    reply.parse();
    const MenuItemList& list = *reply.menuItems();
    ASSERT_EQ(list.size(), 1000u);
    EXPECT_EQ(list.madeFromBlocks(), 0u);
    // The command id can be had without making the entry; the counter stays at 0.
    EXPECT_EQ(list.commandIDAt(999), ToneMenuItem::kCommandID);
    EXPECT_EQ(list.madeFromBlocks(), 0u);

    const auto tone = list[500];
    EXPECT_EQ(tone->menuText(), "Tone 500");
    EXPECT_EQ(list[500], tone);
    EXPECT_EQ(list.at(500), tone);
    // Four lookups of the same index have made one entry.
    EXPECT_EQ(list.madeFromBlocks(), 1u);
    tone->setMenuText("Renamed");
    EXPECT_EQ(list[500]->menuText(), "Renamed");

    // Each thread fills a vector of its own, so the list is the only thing they share.
    std::vector<std::shared_ptr<MenuItem>> seen[4];
    std::vector<std::thread> threads;
    for (auto& mine : seen)
        threads.emplace_back([&list, &mine] {
            // The index is compared before it is lowered, so the loop runs from 999 down to 0 and
            // the unsigned value is never used after wrapping.
            for (std::size_t i = list.size(); i-- > 0;)
                mine.push_back(list[i]);
        });
    for (auto& thread : threads)
        thread.join();
    // Comparing the vectors compares the pointers, so equal means the same objects in the same
    // order.
    for (const auto& other : seen)
        EXPECT_EQ(other, seen[0]);
    EXPECT_EQ(list.madeFromBlocks(), 1000u);
    // The list was walked from its end, so place 499 holds index 999 - 499 = 500.
    EXPECT_EQ(seen[0][499], tone);
    EXPECT_THROW(list.at(1000), std::out_of_range);
}

TEST_F(SubMenuItemResponseTest, UnknownMenuTypesAndErrors) {
    for (const char* stream : {"0|4|1|x|", "0|0|1|x|", "0|9|"}) {
        SCOPED_TRACE(stream);
        SubMenuItemResponse reply{std::string(stream)};
        reply.parse();
        EXPECT_FALSE(reply.menuItems());
        // Four bytes are the error code and the menu type with their separators; nothing after an
        // unknown type is read.
        EXPECT_EQ(reply.parser().pos(), 4);
    }
    SubMenuItemResponse error(std::string("3|Gone|1|"));
    error.parse();
    EXPECT_TRUE(error.hasError());
    // The "1" after the message is not taken as a menu type once the reply is an error.
    EXPECT_EQ(error.menuType(), 0);
    EXPECT_FALSE(error.menuItems());
}

TEST_F(SubMenuItemResponseTest, HugeCountsInShortPages) {
    // The count is the largest 32-bit signed integer, but the data holds one tone. Reading must
    // stop at the end of the data and must not reserve room by the count.
    SubMenuItemResponse tones(std::string("0|3|1|T|0|0|0|0|2147483647|1|r|Bells|"));
    tones.parse();
    EXPECT_EQ(tones.menuItems()->size(), 1u);
    // Here both the number of pictures and the length of the image are far too large, with only
    // two bytes left to read.
    SubMenuItemResponse pictures(std::string("0|2|0||0|9|0|0|0|0|0|0|0|30|2147483647|a|b|0|"
                                             "2147483647|xy"));
    pictures.parse();
    ASSERT_EQ(pictures.menuItems()->size(), 1u);
    auto* item = dynamic_cast<ImageMenuItem*>((*pictures.menuItems())[0].get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->imageData().string_view(), "xy"); // cut short, never past the end
}

} // namespace
